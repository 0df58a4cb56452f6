// SPDX-License-Identifier: MIT
#pragma once
// Named images from the application's resources folder. Every bitmap is drawn
// at half its pixel size (device pixel ratio 2.0), so the artwork is made at
// twice the size it shows and stays sharp on a HiDPI screen.
#include <QPixmap>
#include <QString>

namespace ui {

// The image, or a null pixmap (logged once per name) when the resource is missing.
QPixmap imageNamed(const QString& name);

} // namespace ui

class QPainter;
class QRectF;

namespace ui {

// Draws image into target (points) at the painter's device pixel ratio: the
// bitmap is resampled once, smoothly, to exactly the device pixels the target
// covers (and kept for the next paint), so artwork stays crisp at any window
// scale and at 1x, 1.5x or 2x screens.
void drawImage(QPainter& p, const QRectF& target, const QPixmap& image);
// The image resampled (once, smoothly, then cached) to show at scale times its
// point size on a device of ratio dpr; its device pixel ratio is dpr.
QPixmap scaledImage(const QPixmap& image, double scale, double dpr);

} // namespace ui
