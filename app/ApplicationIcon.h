// SPDX-License-Identifier: MIT
#pragma once
// The window's icon: from the desktop's icon theme once installed; run from the
// build tree (or installed where the theme does not look), the file beside the
// program's other resources (share/noisebed -> share/icons/hicolor/..., the same
// in the build tree and once installed). Needs a QGuiApplication.
#include <QIcon>

namespace app {

inline constexpr const char* kApplicationId = "io.github.noisebed.Noisebed";

QIcon applicationIcon();

} // namespace app
