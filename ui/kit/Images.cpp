// SPDX-License-Identifier: MIT
#include "ui/kit/Images.h"

#include "platform/Log.h"
#include "platform/Services.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace ui {

QPixmap imageNamed(const QString& name)
{
    const platform::Services& s = platform::services();
    // An empty path from the resource lookup counts as missing, the same as a file that fails to
    // load.
    const std::string path = s.resources->pathForResource(name.toStdString());
    QPixmap pixmap;
    if (path.empty() || !pixmap.load(QString::fromStdString(path))) {
        // The set of names already reported lives for the whole process, so each missing name is
        // logged on its first request only.
        static QSet<QString> reported;
        if (!reported.contains(name)) {
            reported.insert(name);
            HXLog("image %@ not found in the resources", name.toStdString());
        }
        return QPixmap();
    }
    // Every bitmap is taken as 2x artwork: a 64x64 file shows as 32x32 points.
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

namespace {

QPixmap resampled(const QPixmap& image, const QSize& pixels)
{
    // When the size already matches, the image is returned as it is, with no resampling and no
    // cache entry.
    if (pixels == image.size())
        return image;
    // The key combines the source's cache key with the pixel size, so each source-and-size pair is
    // resampled once while QPixmapCache keeps it; an evicted entry is simply made again.
    const QString key = QStringLiteral("nb_%1_%2x%3").arg(image.cacheKey()).arg(pixels.width()).arg(pixels.height());
    QPixmap sized;
    if (!QPixmapCache::find(key, &sized)) {
        sized = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPixmapCache::insert(key, sized);
    }
    return sized;
}

} // namespace

QPixmap scaledImage(const QPixmap& image, double scale, double dpr)
{
    if (image.isNull())
        return image;
    const QSizeF points = image.deviceIndependentSize() * scale;
    // Each side is rounded to whole device pixels and kept at least 1: e.g. a 32-point side at
    // scale 1.25 on a 1.5 ratio device becomes 32*1.25*1.5 = 60 pixels.
    const QSize pixels(std::max(1, int(std::lround(points.width() * dpr))), std::max(1, int(std::lround(points.height() * dpr))));
    QPixmap out = resampled(image, pixels);
    out.setDevicePixelRatio(dpr);
    return out;
}

void drawImage(QPainter& p, const QRectF& target, const QPixmap& image)
{
    if (image.isNull() || target.isEmpty())
        return;
    // A painter with no device counts as ratio 1.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform& t = p.worldTransform();
    // Only a plain translation keeps device pixels aligned with points; anything else is left to the painter.
    if (t.type() > QTransform::TxTranslate) {
        p.drawPixmap(target, image, QRectF(image.rect()));
        return;
    }
    // Example: 40x40 points at ratio 2 needs 80x80 pixels. A target smaller than half a device
    // pixel rounds to empty and draws nothing.
    const QSize pixels(int(std::lround(target.width() * dpr)), int(std::lround(target.height() * dpr)));
    if (pixels.isEmpty())
        return;
    QPixmap sized = resampled(image, pixels);
    sized.setDevicePixelRatio(dpr);
    // The resampled pixmap carries ratio dpr, so drawing it at the top-left alone fills exactly
    // the target.
    p.drawPixmap(target.topLeft(), sized);
}

} // namespace ui
