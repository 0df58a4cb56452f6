// SPDX-License-Identifier: MIT
#include "ui/kit/FlipTransition.h"

#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>
#include <numbers>

namespace ui {

FlipTransition::FlipTransition(QWidget* host, const QPixmap& from, const QPixmap& to, bool reverse)
    : QWidget(host), from_(from), to_(to), reverse_(reverse)
{
    // The overlay only draws, so clicks reach the real widgets underneath. It covers the host's
    // rect as it was at creation.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host->rect());
}

FlipTransition* FlipTransition::run(QWidget* host, const QPixmap& from, const QPixmap& to, bool reverse)
{
    // The overlay is a child of host, so it goes with host; otherwise deleteLater on finished
    // removes it, and the animation, which is parented to the overlay, goes with it.
    auto* flip = new FlipTransition(host, from, to, reverse);
    flip->raise();
    flip->show();
    // Drives the progress property from 0 to 1 over kDurationMs; each step goes through
    // setProgress, which schedules a repaint.
    auto* animation = new QPropertyAnimation(flip, "progress", flip);
    animation->setDuration(kDurationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutSine);
    connect(animation, &QPropertyAnimation::finished, flip, &QObject::deleteLater);
    animation->start();
    return flip;
}

void FlipTransition::setProgress(double p)
{
    progress_ = p;
    update();
}

void FlipTransition::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Progress 0..1 maps to an angle of 0..pi, and |cos| gives the face's width fraction: e.g.
    // progress 0.25 gives about 0.71, and 0.5 gives 0, which leaves only the black fill.
    const double angle = progress_ * std::numbers::pi;
    const bool firstHalf = progress_ < 0.5;
    const QPixmap& face = firstHalf ? from_ : to_;
    const double scale = std::abs(std::cos(angle));
    // Under 1% width the face is skipped, since the target quad is nearly flat.
    if (face.isNull() || scale < 0.01)
        return;
    // The turning face: narrowed about the centre, its receding edge a little shorter
    // (a hint of perspective), darkened as it turns away from the light.
    const double w = width() * scale;
    // The receding edge loses up to 6% of the height at both top and bottom, and only when the
    // face is fully edge-on.
    const double shrink = 0.06 * (1.0 - scale) * height();
    // Going forward, the leaving face's left edge recedes (true != false) and the arriving face's
    // right edge recedes (false != false is false), so the turn keeps one direction; reverse swaps
    // both.
    const bool leftEdgeRecedes = firstHalf != reverse_;
    const double cx = width() / 2.0;
    QPolygonF target;
    const double l = cx - w / 2.0, r = cx + w / 2.0;
    if (leftEdgeRecedes)
        target << QPointF(l, shrink) << QPointF(r, 0) << QPointF(r, height()) << QPointF(l, height() - shrink);
    else
        target << QPointF(l, 0) << QPointF(r, shrink) << QPointF(r, height() - shrink) << QPointF(l, height());
    // The source quad is in points, because drawPixmap at (0,0) draws the face at its
    // device-independent size.
    const QSizeF size = face.deviceIndependentSize();
    QPolygonF source;
    source << QPointF(0, 0) << QPointF(size.width(), 0) << QPointF(size.width(), size.height())
           << QPointF(0, size.height());
    QTransform t;
    // When no map between the quads exists, the face is skipped but the shade is still drawn.
    if (QTransform::quadToQuad(source, target, t)) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(t);
        p.drawPixmap(QPointF(0, 0), face);
        p.resetTransform();
    }
    // The shade deepens to alpha 160 as the face approaches edge-on.
    p.setBrush(QColor(0, 0, 0, static_cast<int>(160 * (1.0 - scale))));
    p.setPen(Qt::NoPen);
    p.drawPolygon(target);
}

} // namespace ui
