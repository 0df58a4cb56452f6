// SPDX-License-Identifier: MIT
#include "app/ApplicationIcon.h"

#include "platform/qt/QtResources.h"

#include <QString>

namespace app {

QIcon applicationIcon()
{
    // The theme's icon named by the application id comes first; a null icon means the theme has
    // none, so the PNG beside the resources directory is used.
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(kApplicationId));
    if (!icon.isNull())
        return icon;
    const QString file = QString::fromStdString(platform::qt::QtResources::resourcesDirectory())
        + QStringLiteral("/../icons/hicolor/256x256/apps/") + QString::fromLatin1(kApplicationId)
        + QStringLiteral(".png");
    return QIcon(file);
}

} // namespace app
