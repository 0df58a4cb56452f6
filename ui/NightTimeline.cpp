// SPDX-License-Identifier: MIT
#include "ui/NightTimeline.h"

#include "ui/NightTimelineAccessible.h"
#include "ui/kit/ColorScheme.h"
#include "ui/kit/FocusRing.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The level plot runs from this value at its bottom up to 0 dB at its top; yAt clamps anything
// quieter onto the bottom edge.
constexpr float kBottomDb = -90.0f;
constexpr double kLeft = 34;
constexpr double kRight = 10;
constexpr double kTop = 26;    // the marks' row above the plot
constexpr double kBottom = 26; // the clock's labels
constexpr double kMarkHalfWidth = 4;
constexpr double kReach = 10;  // how far from a mark the mouse still hovers it
// A column's NaN means no point fell in it, and paintEvent leaves such a column as a gap; it is
// tested with std::isnan because NaN never compares equal, even to itself.
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// Drops the smaller unit when it is zero and drops seconds once past an hour: 61 gives "1 minute 1
// second", 120 gives "2 minutes", 3725 gives "1 hour 2 minutes" (3725 % 3600 = 125, and 125 / 60 =
// 2).
QString spokenLength(int seconds)
{
    auto unit = [](int n, const char* one) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(one) + (n == 1 ? "" : "s");
    };
    if (seconds < 60)
        return unit(seconds, "second");
    if (seconds < 3600)
        return unit(seconds / 60, "minute") + (seconds % 60 ? QLatin1Char(' ') + unit(seconds % 60, "second") : QString());
    return unit(seconds / 3600, "hour") + (seconds % 3600 >= 60 ? QLatin1Char(' ') + unit(seconds % 3600 / 60, "minute") : QString());
}

// Rounds what NightData::decibels gives to the nearest whole decibel, so -7.6 is spoken and shown
// as "-8 dB".
QString decibels(int16_t tenths)
{
    return QString::number(int(std::lround(NightData::decibels(tenths)))) + QStringLiteral(" dB");
}

} // namespace

NightTimeline::NightTimeline(QWidget* parent) : QWidget(parent)
{
    // Registers the accessibility factory before the toolkit asks for this widget's interface;
    // install() guards against installing it twice.
    NightTimelineAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("night"));
    // The widget is the connection's context, so the repaint lambda is disconnected when the
    // widget is destroyed.
    connect(ui::ColorScheme::shared(), &ui::ColorScheme::changed, this, [this] { update(); });
}

void NightTimeline::setNight(const NightData& night)
{
    night_ = night;
    // takeAt's lower_bound and the Left/Right order depend on this order; takes that start
    // together keep the order they were given.
    std::stable_sort(night_.takes.begin(), night_.takes.end(),
                     [](const NightTake& a, const NightTake& b) { return a.startMs < b.startMs; });
    // Missing flags are by index, so the previous night's flags cannot apply to this night.
    missing_.assign(night_.takes.size(), false);
    // A span of at least a minute keeps the divisions by span_ away from zero and spreads a very
    // short night over a minute.
    span_ = std::max(night_.seconds(), 60.0);
    current_ = -1;
    hovered_ = -1;
    // A new revision makes NightTimelineAccessible::child drop its marks for the old takes; -1 in
    // columnsFor_ forces buildColumns to run even when the width is unchanged.
    ++revision_;
    columnsFor_ = -1;
    // Tells screen readers that the list's items have changed.
    QAccessibleEvent reset(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reset);
    update();
}

void NightTimeline::setMissing(std::vector<bool> missing)
{
    // Padding with false, or truncating, keeps exactly one flag per take; takes left out of a
    // short vector count as present.
    missing.resize(night_.takes.size(), false);
    missing_ = std::move(missing);
    update();
}

bool NightTimeline::isMissing(int take) const
{
    return take >= 0 && size_t(take) < missing_.size() && missing_[size_t(take)];
}

void NightTimeline::setCurrentTake(int take)
{
    // -1 clears the current take; any other index out of range is ignored.
    if (take < -1 || take >= takeCount())
        return;
    if (take == current_)
        return;
    current_ = take;
    update();
    // The child index makes a screen reader announce the new mark. It is sent only with focus,
    // matching focusChild in NightTimelineAccessible.
    if (take >= 0 && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(take);
        QAccessible::updateAccessibility(&focus);
    }
    emit currentTakeChanged(take);
}

QDateTime NightTimeline::timeAt(double seconds) const
{
    // The clock of the night's own place and time, whatever this machine's zone is now.
    return QDateTime::fromMSecsSinceEpoch(night_.startMs + qint64(std::llround(seconds * 1000.0)), Qt::OffsetFromUTC,
                                          night_.utcOffsetSeconds);
}

QString NightTimeline::takeName(int take) const
{
    if (take < 0 || take >= takeCount())
        return {};
    const NightTake& t = night_.takes[size_t(take)];
    // The C locale keeps the time format the same whatever the user's locale is.
    const QString at = QLocale::c().toString(timeAt(t.startMs / 1000.0), QStringLiteral("HH:mm"));
    // The length is rounded to whole seconds: 11.6 s is spoken "12 seconds".
    QString name = QStringLiteral("take at ") + at + QStringLiteral(", ")
                   + spokenLength(int(std::lround(t.lengthMs / 1000.0))) + QStringLiteral(", peak ") + decibels(t.peak);
    if (isMissing(take))
        name += QStringLiteral(", not in the recordings");
    return name;
}

QString NightTimeline::takeDetails(int take) const
{
    if (take < 0 || take >= takeCount())
        return {};
    const NightTake& t = night_.takes[size_t(take)];
    QString details = QLocale::c().toString(timeAt(t.startMs / 1000.0), QStringLiteral("HH:mm:ss"))
                      + QStringLiteral("  \u00b7  ") + QString::number(int(std::lround(t.lengthMs / 1000.0)))
                      + QStringLiteral(" s  \u00b7  peak ") + decibels(t.peak);
    if (isMissing(take))
        details += QStringLiteral("  \u00b7  not in the recordings");
    return details;
}

QRectF NightTimeline::plotRect() const
{
    // Never less than 1 px either way, so a tiny widget still has a plot to divide by in takeAt
    // and buildColumns.
    return QRectF(kLeft, kTop, std::max(1.0, width() - kLeft - kRight), std::max(1.0, height() - kTop - kBottom));
}

double NightTimeline::xAt(double seconds) const
{
    const QRectF plot = plotRect();
    // Moments beyond span_ pin to the right edge. With a 3600 s span and a 316 px plot starting at
    // 34, 900 s gives 34 + 316 × 0.25 = 113.
    return plot.left() + plot.width() * std::clamp(seconds / span_, 0.0, 1.0);
}

QRectF NightTimeline::markRect(int take) const
{
    if (take < 0 || take >= takeCount())
        return {};
    const double x = xAt(night_.takes[size_t(take)].startMs / 1000.0);
    // An 8 px wide box, centred on the take's start, running from y = 4 to kTop - 4.
    return QRectF(x - kMarkHalfWidth, 4, 2 * kMarkHalfWidth, kTop - 8);
}

int NightTimeline::takeAt(const QPointF& point) const
{
    // Points below the plot fall on the clock axis and hover no take.
    if (night_.takes.empty() || point.y() < 0 || point.y() > plotRect().bottom())
        return -1;
    // The takes are in the order of the night: the nearest mark is beside where x would go.
    const QRectF plot = plotRect();
    // Inverts xAt to turn the pointer's x into seconds from the night's start; a point left of the
    // plot clamps to 0 ms below.
    const double seconds = (point.x() - plot.left()) / plot.width() * span_;
    const auto ms = uint32_t(std::clamp(seconds * 1000.0, 0.0, 4294967295.0));
    // it is the first take starting at or after that moment. Since x grows with the start, only it
    // and the take before it can be the nearest mark.
    const auto it = std::lower_bound(night_.takes.begin(), night_.takes.end(), ms,
                                     [](const NightTake& t, uint32_t v) { return t.startMs < v; });
    int best = -1;
    double bestDistance = kReach;
    for (auto candidate : {it - 1, it}) {
        if (candidate < night_.takes.begin() || candidate >= night_.takes.end())
            continue;
        const int i = int(candidate - night_.takes.begin());
        const double d = std::abs(xAt(candidate->startMs / 1000.0) - point.x());
        // Starting from kReach with <= lets a mark exactly 10 px away count. On a tie the later
        // take wins, because it is checked second.
        if (d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void NightTimeline::buildColumns()
{
    const QRectF plot = plotRect();
    // One column per whole pixel of plot width, at least one.
    const int columns = std::max(1, int(plot.width()));
    // Only a new width, or a reset of columnsFor_ by setNight or resizeEvent, rebuilds the
    // columns.
    if (columns == columnsFor_)
        return;
    columnsFor_ = columns;
    peaks_.assign(size_t(columns), kNoValue);
    floors_.assign(size_t(columns), kNoValue);
    for (const NightPoint& p : night_.points) {
        // Each point goes to the column holding the middle of its second. With span 3600 and 316
        // columns, second 900 gives 900.5 / 3600 × 316 = 79.04, so column 79; points past the span
        // land in the last column.
        const auto c = size_t(std::clamp(int((double(p.second) + 0.5) / span_ * columns), 0, columns - 1));
        const float level = NightData::decibels(p.level);
        // The peak keeps the loudest level in the column, while the floor is overwritten, so the
        // column keeps the floor of its last point.
        peaks_[c] = std::isnan(peaks_[c]) ? level : std::max(peaks_[c], level);
        floors_[c] = NightData::decibels(p.floor);
    }
}

void NightTimeline::resizeEvent(QResizeEvent* event)
{
    columnsFor_ = -1;
    QWidget::resizeEvent(event);
}

void NightTimeline::paintEvent(QPaintEvent*)
{
    // Runs before drawing so peaks_ and floors_ match the current width.
    buildColumns();
    const ui::SchemeColors& colors = ui::ColorScheme::shared()->colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), colors.surface);
    const QRectF plot = plotRect();
    auto yAt = [&](float db) {
        // A level of -90 dB or below maps to the plot's bottom and 0 dB to its top; -45 dB gives f
        // = 0.5, the middle.
        const double f = std::clamp(double(db - kBottomDb) / double(-kBottomDb), 0.0, 1.0);
        return plot.bottom() - plot.height() * f;
    };
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);

    // Level grid every 20 dB.
    for (int db = 0; db >= int(kBottomDb); db -= 20) {
        const double y = yAt(float(db));
        p.setPen(QPen(colors.separator, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(colors.secondaryText);
        p.drawText(QRectF(0, y - 7, kLeft - 4, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
    }

    // Takes: bands under the level, so the sound that made them shows on top.
    QColor band = colors.accent;
    band.setAlpha(50);
    for (int i = 0; i < takeCount(); ++i) {
        const NightTake& t = night_.takes[size_t(i)];
        const double x0 = xAt(t.startMs / 1000.0);
        // At least 1 px wide, so a zero-length take still shows a band.
        const double x1 = std::max(x0 + 1.0, xAt((double(t.startMs) + t.lengthMs) / 1000.0));
        p.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), band);
    }

    // The level, filled, column by column; the floor as a line; gaps stay empty.
    const int columns = int(peaks_.size());
    QPainterPath area;
    QPainterPath floorLine;
    bool inArea = false;
    bool inLine = false;
    for (int x = 0; x < columns; ++x) {
        const double px = plot.left() + x + 0.5;
        // A gap closes any open area down to the baseline just before this column and breaks the
        // floor line.
        if (std::isnan(peaks_[size_t(x)])) {
            if (inArea) {
                area.lineTo(px - 1, plot.bottom());
                area.closeSubpath();
            }
            inArea = inLine = false;
            continue;
        }
        if (!inArea) {
            // Each run starts on the baseline, so the filled shape rises to the peaks and comes
            // back down at its end.
            area.moveTo(px, plot.bottom());
            inArea = true;
        }
        area.lineTo(px, yAt(peaks_[size_t(x)]));
        const QPointF fp(px, yAt(floors_[size_t(x)]));
        if (inLine)
            floorLine.lineTo(fp);
        else
            floorLine.moveTo(fp);
        inLine = true;
    }
    if (inArea) {
        // Closes the last run at the last column's centre.
        area.lineTo(plot.left() + columns - 0.5, plot.bottom());
        area.closeSubpath();
    }
    p.fillPath(area, colors.level);
    p.setPen(QPen(colors.floor, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(floorLine);

    // The marks: a notch each, hollow when the take is gone; the current one in the focus ring.
    for (int i = 0; i < takeCount(); ++i) {
        const QRectF m = markRect(i);
        QPainterPath notch;
        notch.moveTo(m.left(), m.top());
        notch.lineTo(m.right(), m.top());
        notch.lineTo(m.center().x(), m.bottom());
        notch.closeSubpath();
        if (isMissing(i)) {
            p.setPen(QPen(colors.secondaryText, 1));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            // The hovered or current mark is drawn in the text colour so it stands out from the
            // accent-coloured ones.
            p.setBrush(i == hovered_ || i == current_ ? colors.text : colors.accent);
        }
        p.drawPath(notch);
    }
    if (current_ >= 0) {
        // The current take gets a line down the plot at its start. The focus ring is added only
        // while the widget has keyboard focus.
        const QRectF m = markRect(current_);
        p.setPen(QPen(colors.text, 1));
        const double x = m.center().x();
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        if (hasFocus())
            ui::drawFocusRing(p, m.adjusted(-4, -3, 4, 3), 3);
    }

    // Clock axis: ticks on round local times, spaced so that labels do not crowd.
    p.setPen(QPen(colors.secondaryText, 1));
    p.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
    static const int steps[] = {60, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    int step = steps[std::size(steps) - 1];
    // Picks the smallest step that leaves at least 56 px between ticks, room for the 48 px labels.
    // For 316 px over 28800 s, 1800 gives 19.75 px, 3600 gives 39.5 px and 7200 gives 79 px, so
    // ticks fall every two hours; if no step fits, a day is used.
    for (int s : steps)
        if (plot.width() * s / span_ >= 56.0) {
            step = s;
            break;
        }
    // The local time at the start, as seconds since the epoch, so that ticks fall on round local
    // clock times.
    const qint64 localStart = night_.startMs / 1000 + night_.utcOffsetSeconds;
    // Rounds up to the next multiple of step: with hourly steps, a start at local 02:14 gives the
    // first tick at 03:00.
    qint64 tick = (localStart / step + (localStart % step != 0 ? 1 : 0)) * step;
    for (; double(tick - localStart) <= span_; tick += step) {
        // localStart dropped the start's milliseconds, so they are taken off here to place the
        // tick at its exact moment.
        const double t = double(tick - localStart) - double(night_.startMs % 1000) / 1000.0;
        const double x = xAt(t);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        // Keeps each 48 px label centred on its tick but inside the widget at either edge.
        const double labelLeft = std::clamp(x - 24, 0.0, double(width()) - 48.0);
        p.drawText(QRectF(labelLeft, plot.bottom() + 5, 48, 14), Qt::AlignHCenter | Qt::AlignTop,
                   QLocale::c().toString(timeAt(t), QStringLiteral("HH:mm")));
    }
}

void NightTimeline::keyPressEvent(QKeyEvent* event)
{
    const int last = takeCount() - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        // With no current take, Left goes to the last take and Right to the first; otherwise each
        // moves one take and stops at the ends.
        if (last >= 0)
            setCurrentTake(current_ < 0 ? last : std::max(0, current_ - 1));
        return;
    case Qt::Key_Right:
        if (last >= 0)
            setCurrentTake(current_ < 0 ? 0 : std::min(last, current_ + 1));
        return;
    case Qt::Key_Home:
        if (last >= 0)
            setCurrentTake(0);
        return;
    case Qt::Key_End:
        if (last >= 0)
            setCurrentTake(last);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // activateTake ignores -1 and missing takes.
        activateTake(current_);
        return;
    default:
        // Other keys go to QWidget, so Tab still moves focus.
        QWidget::keyPressEvent(event);
    }
}

void NightTimeline::activateTake(int take)
{
    if (take < 0 || take >= takeCount() || isMissing(take))
        return;
    emit takeActivated(take);
}

void NightTimeline::mouseMoveEvent(QMouseEvent* event)
{
    const int take = takeAt(event->position());
    // Repaints and signals only when the hovered take changes, not on every move.
    if (take != hovered_) {
        hovered_ = take;
        update();
        emit takeHovered(take);
    }
    QWidget::mouseMoveEvent(event);
}

void NightTimeline::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int take = takeAt(event->position());
    // A click away from every mark leaves the current take as it is.
    if (take < 0)
        return;
    // A missing take still becomes current on a click, but activateTake will not play it.
    setCurrentTake(take);
    activateTake(take);
}

void NightTimeline::leaveEvent(QEvent* event)
{
    if (hovered_ != -1) {
        hovered_ = -1;
        update();
        emit takeHovered(-1);
    }
    QWidget::leaveEvent(event);
}

void NightTimeline::focusInEvent(QFocusEvent* event)
{
    // Keyboard users land on the first take of the night.
    if (current_ < 0 && takeCount() > 0)
        setCurrentTake(0);
    QWidget::focusInEvent(event);
}

bool NightTimeline::event(QEvent* event)
{
    // Shows the take's details beside its mark; the mark's rect hides the tip once the pointer
    // leaves it. The event is always taken as handled here.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int take = takeAt(help->pos());
        if (take >= 0)
            QToolTip::showText(help->globalPos(), takeDetails(take), this, markRect(take).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
