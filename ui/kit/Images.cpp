// SPDX-License-Identifier: MIT
#include "ui/kit/Images.h"

#include "platform/Log.h"
#include "platform/Services.h"

#include <QSet>

namespace ui {

QPixmap imageNamed(const QString& name)
{
    const platform::Services& s = platform::services();
    const std::string path = s.resources->pathForResource(name.toStdString());
    QPixmap pixmap;
    if (path.empty() || !pixmap.load(QString::fromStdString(path))) {
        static QSet<QString> reported;
        if (!reported.contains(name)) {
            reported.insert(name);
            HXLog("image %@ not found in the resources", name.toStdString());
        }
        return QPixmap();
    }
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

} // namespace ui
