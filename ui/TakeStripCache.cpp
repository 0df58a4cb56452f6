// SPDX-License-Identifier: MIT
#include "ui/TakeStripCache.h"

#include "platform/sndfile/LevelStripReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>

#include <algorithm>

TakeStripCache* TakeStripCache::shared()
{
    static TakeStripCache* cache = new TakeStripCache; // kept for the whole run, like the strips
    return cache;
}

TakeStripCache::TakeStripCache(QObject* parent) : QObject(parent)
{
    // One worker: the list must stay responsive, and the disk reads in order.
    pool_.setMaxThreadCount(1);
}

QString TakeStripCache::keyOf(const QString& path)
{
    const QFileInfo info(path);
    return path + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n')
           + QString::number(info.lastModified().toMSecsSinceEpoch());
}

const std::vector<float>* TakeStripCache::strip(const QString& path)
{
    const QString key = keyOf(path);
    const auto it = strips_.constFind(key);
    if (it != strips_.constEnd())
        return &it.value();
    if (pending_.contains(key))
        return nullptr;
    pending_.insert(key);
    QPointer<TakeStripCache> self(this);
    pool_.start([self, path, key] {
        std::vector<float> levels;
        platform::Error error;
        platform::sndfile::LevelStripReader::read(path.toStdString(), kColumns, &levels, &error);
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, path, key, levels = std::move(levels)]() mutable {
                    if (self)
                        self->deliver(path, key, std::move(levels));
                },
                Qt::QueuedConnection);
    });
    return nullptr;
}

void TakeStripCache::deliver(const QString& path, const QString& key, std::vector<float> levels)
{
    pending_.remove(key);
    strips_.insert(key, std::move(levels));
    emit stripReady(path);
}

bool TakeStripCache::requested(const QString& path) const
{
    const QString key = keyOf(path);
    return pending_.contains(key) || strips_.contains(key);
}

void TakeStripCache::waitForDone()
{
    pool_.waitForDone();
}

void TakeStripCache::paint(QPainter* painter, const QRectF& rect, const std::vector<float>& levels, const QColor& color)
{
    if (levels.empty() || rect.width() < 2)
        return;
    // -60 dBFS and below is a flat line; 0 dBFS fills the height.
    const double mid = rect.center().y();
    const double half = rect.height() / 2;
    const double step = rect.width() / double(levels.size());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    for (size_t i = 0; i < levels.size(); ++i) {
        const double f = std::clamp((double(levels[i]) + 60.0) / 60.0, 0.04, 1.0);
        const double h = half * f;
        painter->drawRect(QRectF(rect.left() + double(i) * step, mid - h, std::max(1.0, step - 1.0), 2 * h));
    }
    painter->restore();
}
