// SPDX-License-Identifier: MIT
#include "ui/kit/FocusRing.h"

#include <QPainter>
#include <QPen>

namespace ui {

QColor focusRingColor()
{
    return QColor(0xff, 0xb0, 0x20);
}

void drawFocusRing(QPainter& p, const QRectF& r, double radius, double scale)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const double w = 2.5 * scale;
    // A soft outer glow under a crisp ring, so it reads on dark keys and on white rows alike.
    QColor glow = focusRingColor();
    glow.setAlpha(90);
    p.setPen(QPen(glow, w * 2.2));
    p.drawRoundedRect(r.adjusted(w * 1.1, w * 1.1, -w * 1.1, -w * 1.1), radius, radius);
    p.setPen(QPen(focusRingColor(), w));
    p.drawRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius, radius);
    p.restore();
}

} // namespace ui
