// SPDX-License-Identifier: MIT
#include "ui/TakeStripCache.h"

#include "platform/Log.h"
#include "platform/sndfile/LevelStripReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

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
    // The key includes the size and modification time, so a file rewritten in place is measured
    // anew under a new key.
    return path + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n')
           + QString::number(info.lastModified().toMSecsSinceEpoch());
}

namespace {

// The default measure: it adapts the level strip reader to Measure, handing back the levels, the
// length and the error's description.
bool readStrip(const std::string& path, std::vector<float>* levels, double* seconds, std::string* why)
{
    platform::sndfile::LevelStripReader::Strip strip;
    platform::Error error;
    const bool readable = platform::sndfile::LevelStripReader::read(path, TakeStripCache::kColumns, &strip, &error);
    levels->swap(strip.levels);
    *seconds = strip.seconds;
    *why = error.localizedDescription;
    return readable;
}

} // namespace

const TakeStripCache::Take* TakeStripCache::take(const QString& path)
{
    const QString key = keyOf(path);
    const auto it = strips_.constFind(key);
    if (it != strips_.constEnd())
        return &it.value();
    // A measure already under way is not queued again; stripReady will follow when it lands.
    if (pending_.contains(key))
        return nullptr;
    pending_.insert(key);
    // QPointer lets the worker and the queued call tell whether the cache is gone. The measure is
    // copied now, so a later setMeasure cannot change a job already queued.
    QPointer<TakeStripCache> self(this);
    const Measure measure = measure_ ? measure_ : Measure(readStrip);
    pool_.start([self, path, key, measure] {
        // Whatever happens here stays here: an exception out of a pool's worker ends the process.
        try {
            Take take;
            QString why;
            try {
                double seconds = 0;
                std::string reason;
                take.readable = measure(path.toStdString(), &take.levels, &seconds, &reason);
                // Only a finite length from 0 up to 1e9 s is kept, rounded (12.4 s becomes 12);
                // any other length makes the whole take unreadable.
                if (take.readable && std::isfinite(seconds) && seconds >= 0 && seconds < 1e9)
                    take.seconds = int(std::lround(seconds));
                else
                    take = Take {};
                why = QString::fromStdString(reason);
            } catch (const std::exception& e) {
                take = Take {};
                why = QString::fromLocal8Bit(e.what());
            } catch (...) {
                take = Take {};
            }
            // A readable take with the wrong number of levels keeps its length but loses its
            // strip.
            if (take.readable && take.levels.size() != size_t(kColumns))
                take.levels.clear();
            if (self)
                QMetaObject::invokeMethod(
                    self.data(), [self, path, key, take = std::move(take), why]() mutable {
                        // Checked again on the main thread, since the cache may have gone while
                        // the call was queued.
                        if (self)
                            self->deliver(path, key, std::move(take), why);
                    },
                    Qt::QueuedConnection);
        } catch (...) {
            // Not even the hand-over could be made (no memory): the row stays without its strip.
        }
    });
    return nullptr;
}

const std::vector<float>* TakeStripCache::strip(const QString& path)
{
    const Take* measured = take(path);
    return measured ? &measured->levels : nullptr;
}

void TakeStripCache::deliver(const QString& path, const QString& key, Take take, const QString& why)
{
    // An unreadable take is stored too, so its file is not measured again while its key stays the
    // same.
    pending_.remove(key);
    if (!take.readable)
        HXLog("no level strip or length for %@: %@", path.toStdString(),
              why.isEmpty() ? std::string("it could not be read") : why.toStdString());
    strips_.insert(key, std::move(take));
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

void TakeStripCache::setMeasure(Measure measure)
{
    // Waits for running jobs and flushes their queued deliveries first, so no result of the old
    // measure lands after the clear.
    pool_.waitForDone();
    QCoreApplication::sendPostedEvents(this);
    measure_ = std::move(measure);
    strips_.clear();
    pending_.clear();
}

void TakeStripCache::paint(QPainter* painter, const QRectF& rect, const std::vector<float>& levels, const QColor& color)
{
    if (levels.empty() || rect.width() < 2)
        return;
    // -60 dBFS and below is a flat line; 0 dBFS fills the height.
    const double mid = rect.center().y();
    const double half = rect.height() / 2;
    // Each level gets an equal share of the width; the bar is one pixel narrower than its share,
    // but never less than 1 px wide.
    const double step = rect.width() / double(levels.size());
    // Saving and restoring leaves the caller's painter as it was.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    for (size_t i = 0; i < levels.size(); ++i) {
        // -30 dBFS gives f = 0.5, so in a 20 px high rect the bar is 10 px tall; the 0.04 floor
        // keeps a thin bar for silence.
        const double f = std::clamp((double(levels[i]) + 60.0) / 60.0, 0.04, 1.0);
        const double h = half * f;
        painter->drawRect(QRectF(rect.left() + double(i) * step, mid - h, std::max(1.0, step - 1.0), 2 * h));
    }
    painter->restore();
}
