// SPDX-License-Identifier: MIT
#include "app/DetectTimeline.h"

#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The vertical scale runs from 0 dBFS at the top down to kBottomDb at the bottom.
constexpr float kBottomDb = -90.0f;
// These four margins leave room for the dB labels on the left and for the clock axis and summary
// line below.
constexpr int kLeft = 56;
constexpr int kRight = 16;
constexpr int kTop = 16;
constexpr int kBottom = 40;

} // namespace

// Each envelope has one slot per pixel of width, and at least one, so its memory does not grow
// with the night's length.
DetectTimeline::DetectTimeline(int width, int height)
    : width_(width), height_(height), levels_(size_t(std::max(1, width))), floor_(size_t(std::max(1, width)))
{
}

void DetectTimeline::addLevel(float levelDb, float floorDb)
{
    levels_.add(levelDb);
    floor_.add(floorDb);
}

void DetectTimeline::addTake(double startSeconds, double lengthSeconds)
{
    takes_.push_back({startSeconds, lengthSeconds});
}

bool DetectTimeline::save(const QString& path, const QDateTime& start, double seconds) const
{
    QImage image(width_, height_, QImage::Format_RGB32);
    image.fill(QColor(24, 26, 30));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF plot(kLeft, kTop, width_ - kLeft - kRight, height_ - kTop - kBottom);
    // A 1 ms floor on the span keeps xAt from dividing by zero on an empty input.
    const double span = std::max(seconds, 1e-3);
    auto xAt = [&](double t) { return plot.left() + plot.width() * std::clamp(t / span, 0.0, 1.0); };
    // Maps dB to height linearly: -45 dB gives f = 0.5, the middle of the plot. Values above 0 or
    // below -90 are clamped to the edges.
    auto yAt = [&](float db) {
        const double f = std::clamp(double(db - kBottomDb) / double(-kBottomDb), 0.0, 1.0);
        return plot.bottom() - plot.height() * f;
    };

    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);

    // Level grid every 20 dB.
    for (int db = 0; db >= int(kBottomDb); db -= 20) {
        const double y = yAt(float(db));
        p.setPen(QPen(QColor(60, 64, 72), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(QColor(150, 155, 165));
        p.drawText(QRectF(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(db) + " dB");
    }

    // Takes: bands under the level, so the sound that made them shows on top.
    for (const Span& take : takes_) {
        const double x0 = xAt(take.start);
        // Each band is at least 2 px wide, so a short take in a long night still shows.
        const double x1 = std::max(x0 + 2.0, xAt(take.start + take.length));
        p.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), QColor(200, 60, 50, 90));
        p.setPen(QPen(QColor(235, 90, 70), 1));
        p.drawLine(QPointF(x0, plot.top()), QPointF(x0, plot.bottom()));
    }

    // The level: the loudest of each pixel's stretch, filled, and the floor as a line.
    const int columns = int(plot.width());
    // Each column takes the maximum of its stretch, for the level and likewise for the floor.
    const std::vector<float> peaks = levels_.maxima(size_t(std::max(1, columns)));
    const std::vector<float> floors = floor_.maxima(size_t(std::max(1, columns)));
    if (!peaks.empty()) {
        QPainterPath area;
        area.moveTo(plot.left(), plot.bottom());
        for (int x = 0; x < columns; ++x)
            area.lineTo(plot.left() + x + 0.5, yAt(peaks[size_t(x)]));
        area.lineTo(plot.right(), plot.bottom());
        area.closeSubpath();
        p.fillPath(area, QColor(90, 170, 220, 200));
        QPainterPath line;
        for (int x = 0; x < columns; ++x) {
            const QPointF pt(plot.left() + x + 0.5, yAt(floors[size_t(x)]));
            if (x == 0)
                line.moveTo(pt);
            else
                line.lineTo(pt);
        }
        p.setPen(QPen(QColor(240, 200, 90), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
    }

    // Clock axis: ticks on round times, spaced so that labels do not crowd.
    p.setPen(QPen(QColor(150, 155, 165), 1));
    p.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
    // Picks the first step whose ticks lie at least minGapPx apart. For a plot 1528 px wide over
    // 28800 s, 900 s gives 47.75 px and 1800 s gives 95.5 px, so ticks fall every 30 min.
    static const int steps[] = {1, 5, 10, 30, 60, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    const double minGapPx = 70.0;
    int step = steps[std::size(steps) - 1];
    for (int s : steps)
        if (plot.width() * s / span >= minGapPx) {
            step = s;
            break;
        }
    const qint64 startMs = start.toMSecsSinceEpoch();
    const qint64 offsetSec = start.offsetFromUtc();
    // First tick: the first local time after the start that is a multiple of the step.
    const qint64 localStart = startMs / 1000 + offsetSec;
    // Rounds the local start up to a multiple of the step. A local start of 1000 s with a 300 s
    // step gives a first tick at 1200.
    qint64 tick = (localStart / step + (localStart % step != 0 ? 1 : 0)) * step;
    const QString pattern = step < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    for (; double(tick - localStart) <= span; tick += step) {
        // The tick's offset loses the start's fraction of a second, so a tick falls on the whole
        // local second.
        const double t = double(tick - localStart) - double(startMs % 1000) / 1000.0;
        const double x = xAt(t);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 5));
        const QDateTime at = start.addMSecs(qint64(t * 1000.0));
        // An 80 px label is centred on its tick, but shifted back inside the image near either
        // edge.
        const double labelLeft = std::clamp(x - 40, 0.0, double(width_) - 80.0);
        p.drawText(QRectF(labelLeft, plot.bottom() + 6, 80, 16), Qt::AlignHCenter | Qt::AlignTop,
                   QLocale::c().toString(at, pattern));
    }
    p.drawText(QRectF(plot.left(), height_ - 18, plot.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               QLocale::c().toString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ·  ")
                   + QString::number(takes_.size()) + (takes_.size() == 1 ? " take" : " takes"));
    p.end();
    QImageWriter writer(path, "png");
    return writer.write(image);
}
