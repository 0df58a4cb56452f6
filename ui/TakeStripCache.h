// SPDX-License-Identifier: MIT
#pragma once
// The level strips of the records list: the small picture of each take's
// sound, and its length. A take is measured once per file (its path, size and
// modification time) on a worker thread and kept while the application runs,
// so a list of a thousand takes opens at once and the strips fill in as they
// come; a row asks with take() and is told through stripReady() when its
// measure is there. A file that cannot be read (not sound, or outside the
// limits of every sound file) is measured as unreadable: no strip, no length.
// One cache for the process, used from the main thread only; the workers touch
// nothing of it and hand their results back through the event loop. Nothing a
// worker meets, an exception included, leaves it: the file is unreadable.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <string>
#include <vector>

class QPainter;
class QRectF;

class TakeStripCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kColumns = 48;

    struct Take {
        bool readable = false;
        int seconds = 0;           // whole seconds of sound, when readable
        std::vector<float> levels; // kColumns values in dBFS; empty when unreadable or silent for want of frames
    };
    // How a file is measured: true with its levels (kColumns of them) and its
    // length in seconds, false (and a reason) when it cannot be read. May throw.
    using Measure = std::function<bool(const std::string& path, std::vector<float>* levels, double* seconds,
                                       std::string* why)>;

    static TakeStripCache* shared();

    // The measure of the file at path if it is measured; otherwise nullptr, and
    // the measuring is started (once).
    const Take* take(const QString& path);
    // The same measure's levels alone.
    const std::vector<float>* strip(const QString& path);
    // Whether the file at path was asked for already (being measured, or measured).
    bool requested(const QString& path) const;
    // Waits for the measuring under way (tests and shutdown).
    void waitForDone();
    // Measures files from now on with measure (a test's), or with the level strip reader when empty;
    // forgets what was measured.
    void setMeasure(Measure measure);

    // Draws a strip as bars from the middle line of rect, louder taller.
    static void paint(QPainter* painter, const QRectF& rect, const std::vector<float>& levels, const QColor& color);

signals:
    void stripReady(const QString& path);

private:
    explicit TakeStripCache(QObject* parent = nullptr);
    static QString keyOf(const QString& path);
    void deliver(const QString& path, const QString& key, Take take, const QString& why);

    QHash<QString, Take> strips_; // by key
    QSet<QString> pending_;                     // keys being measured
    QThreadPool pool_;
    Measure measure_;
};
