// SPDX-License-Identifier: MIT
#include "ui/kit/Slider.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Images.h"
#include "ui/kit/ScreenScaler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// The integer steps of one unit of the float value.
constexpr double kScale = 100.0;
} // namespace

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // The integer range -100..100 stands for the float value -1.0..1.0 through kScale, so a single
    // step of 5 is 0.05 and a page of 20 is 0.2.
    setRange(-100, 100);
    setSingleStep(5);
    setPageStep(20);
    // Reached with Tab, moved with the arrow keys (which send the action like a drag), ringed while focused.
    setFocusPolicy(Qt::TabFocus);
}

float Slider::value() const
{
    // Divides the integer position back down: e.g. 35 gives 0.35.
    return static_cast<float>(QSlider::value() / kScale);
}

void Slider::setValue(float v)
{
    // Signals are blocked, so a value set from code emits nothing; mouse and keyboard moves go
    // through QSlider unblocked and do emit.
    const QSignalBlocker quiet(this);
    // The value is rounded to the nearest integer step, and QSlider clamps it to the range: e.g.
    // 0.234 gives 23, and 2.0 gives 100.
    QSlider::setValue(static_cast<int>(std::lround(v * kScale)));
    update();
}

// State 1 sets the thumb shown while dragging; any other state sets the normal thumb.
void Slider::setThumbImage(const QPixmap& image, int state)
{
    (state == 1 ? thumbHighlighted_ : thumbNormal_) = image;
    update();
}

void Slider::setMinimumTrackImage(const QPixmap& image, const QMargins& caps)
{
    minTrack_ = image;
    minCaps_ = caps;
    update();
}

void Slider::setMaximumTrackImage(const QPixmap& image, const QMargins& caps)
{
    maxTrack_ = image;
    maxCaps_ = caps;
    update();
}

QSize Slider::sizeHint() const
{
    // The height is at least 23 points, or the scaled thumb's height rounded up when that is
    // taller.
    return QSize(200, std::max(23, static_cast<int>(std::ceil(thumbSize().height()))));
}

QSizeF Slider::thumbSize() const
{
    // With no thumb artwork a 23-point disc is assumed; either size is multiplied by the screen's
    // scale.
    return (thumbNormal_.isNull() ? QSizeF(23, 23) : thumbNormal_.deviceIndependentSize()) * designScale(this);
}

double Slider::thumbCentreX() const
{
    const double w = thumbSize().width();
    // The centre moves between half a thumb from each end. Example: width 200 with a 23-point
    // thumb gives a span of 177, and value 0 in -100..100 gives fraction 0.5, so the centre is at
    // 11.5 + 88.5 = 100.
    const double span = std::max(0.0, width() - w);
    const double fraction = maximum() == minimum() ? 0.0
                                                   : double(QSlider::value() - minimum()) / (maximum() - minimum());
    return w / 2.0 + fraction * span;
}

int Slider::intValueAt(double x) const
{
    const double w = thumbSize().width();
    // This inverts thumbCentreX and clamps to the range. The span is at least 1, so a widget no
    // wider than the thumb still divides safely; with the numbers above, x = 100 gives fraction
    // 0.5 and value 0.
    const double span = std::max(1.0, width() - w);
    const double fraction = std::clamp((x - w / 2.0) / span, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum())));
}

// Draws image into target: the caps at their own size, the middle tiled between them.
void Slider::drawTrack(QPainter& p, const QPixmap& source, const QMargins& pointCaps, const QRectF& target) const
{
    if (source.isNull() || target.width() <= 0)
        return;
    // The artwork at this screen's scale and pixel ratio; the caps scale with it.
    const double s = designScale(this);
    // The caps are given in points at the design size and scale with the artwork.
    const QPixmap image = scaledImage(source, s, devicePixelRatioF());
    const QMargins caps(int(std::lround(pointCaps.left() * s)), 0, int(std::lround(pointCaps.right() * s)), 0);
    const double dpr = image.devicePixelRatio();
    const QSizeF size = image.deviceIndependentSize();
    const double h = size.height();
    const double y = target.center().y() - h / 2.0;
    // When the target is narrower than both caps together, the left cap takes up to the full width
    // first and the right cap gets what remains.
    const double left = std::min<double>(caps.left(), target.width());
    const double right = std::min<double>(caps.right(), target.width() - left);
    auto part = [&](double sx, double sw) {
        // Pieces are cut in device pixels and given the same ratio, so each one draws at its point
        // width.
        QPixmap piece = image.copy(QRect(int(sx * dpr), 0, int(sw * dpr), image.height()));
        piece.setDevicePixelRatio(dpr);
        return piece;
    };
    if (left > 0)
        p.drawPixmap(QPointF(target.left(), y), part(0, left));
    if (right > 0)
        p.drawPixmap(QPointF(target.right() - right, y), part(size.width() - right, right));
    const double middleWidth = target.width() - left - right;
    // The source's middle, between the two caps, is tiled across the width that remains; artwork
    // with no middle draws only its caps.
    const double sourceMiddle = size.width() - caps.left() - caps.right();
    if (middleWidth > 0 && sourceMiddle > 0) {
        const QPixmap middle = part(caps.left(), sourceMiddle);
        // The start and width of the tiled area are rounded to whole points, so the tiles do not
        // begin on a half pixel.
        p.drawTiledPixmap(QRectF(std::round(target.left() + left), y, std::round(middleWidth), h), middle);
    }
}

void Slider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double centre = thumbCentreX();
    // The minimum track runs up to the thumb centre and the maximum track from it, so the thumb
    // covers the seam between them.
    drawTrack(p, minTrack_, minCaps_, QRectF(0, 0, centre, height()));
    drawTrack(p, maxTrack_, maxCaps_, QRectF(centre, 0, width() - centre, height()));
    // The highlighted thumb shows only during a mouse drag, and only when one has been set.
    const QPixmap& thumb = (dragging_ && !thumbHighlighted_.isNull()) ? thumbHighlighted_ : thumbNormal_;
    const QSizeF t = thumbSize();
    const QPointF topLeft(std::round(centre - t.width() / 2.0), std::round((height() - t.height()) / 2.0));
    if (!thumb.isNull()) {
        drawImage(p, QRectF(topLeft, t), thumb);
    } else {
        p.setBrush(palette().button());
        // With no thumb image, a disc in the palette's button colour stands in for it.
        p.drawEllipse(QRectF(topLeft, t));
    }
    if (hasFocus())
        drawFocusRing(p, QRectF(topLeft, t).adjusted(-4, -4, 4, 4), t.height() / 2 + 4, designScale(this));
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    // Presses with other buttons, and all presses while disabled, are ignored, so the event
    // propagates to the parent.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    const double x = event->position().x();
    const double centre = thumbCentreX();
    dragging_ = true;
    // setSliderDown marks the drag as a user drag in QSlider, which emits sliderPressed now and
    // sliderReleased on release.
    setSliderDown(true);
    // Grabbing the thumb keeps it under the pointer; a press on the track jumps there.
    if (std::abs(x - centre) <= thumbSize().width() / 2.0) {
        // The grab offset keeps the grabbed point under the pointer: a grab 5 points right of the
        // centre subtracts 5 from every later x.
        grabOffset_ = x - centre;
    } else {
        grabOffset_ = 0.0;
        // A press on the track jumps the value there and emits it; later moves then drag from the
        // thumb's centre.
        QSlider::setValue(intValueAt(x));
    }
    update();
    event->accept();
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        event->ignore();
        return;
    }
    // Each move sets the integer value unblocked, so valueChanged follows the drag.
    QSlider::setValue(intValueAt(event->position().x() - grabOffset_));
    event->accept();
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_) {
        event->ignore();
        return;
    }
    // Dropping the drag state returns the normal thumb on the repaint.
    dragging_ = false;
    setSliderDown(false);
    update();
    event->accept();
}

} // namespace ui
