// SPDX-License-Identifier: MIT
#pragma once
// The one look of keyboard focus across the kit and the screens: an amber
// ring, like the lit bezel around a key of an old piece of hardware, drawn
// around whatever control has the focus (a key, the slider's thumb, a bar
// button, a list row). Only the keyboard moves the focus between the kit's
// controls, so the ring shows where the next Enter, Space or arrow will act.
#include <QColor>
#include <QRectF>

class QPainter;

namespace ui {

QColor focusRingColor();
// A ring just inside r, with rounded corners of radius (points); width grows with scale.
void drawFocusRing(QPainter& p, const QRectF& r, double radius, double scale = 1.0);

} // namespace ui
