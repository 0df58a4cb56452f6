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
