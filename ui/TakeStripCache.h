// SPDX-License-Identifier: MIT
#pragma once
// The level strips of the records list: the small picture of each take's
// sound. A strip is measured once per file (its path, size and modification
// time) on a worker thread and kept while the application runs, so a list of a
// thousand takes opens at once and the strips fill in as they come; a row
// asks with strip() and is told through stripReady() when its strip is there.
// One cache for the process, used from the main thread only; the workers touch
// nothing of it and hand their results back through the event loop.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <vector>

class QPainter;
class QRectF;

class TakeStripCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kColumns = 48;

    static TakeStripCache* shared();

    // The strip of the file at path if it is measured; otherwise nullptr, and
    // the measuring is started (once).
    const std::vector<float>* strip(const QString& path);
    // Whether the file at path was asked for already (being measured, or measured).
    bool requested(const QString& path) const;
    // Waits for the measuring under way (tests and shutdown).
    void waitForDone();

    // Draws a strip as bars from the middle line of rect, louder taller.
    static void paint(QPainter* painter, const QRectF& rect, const std::vector<float>& levels, const QColor& color);

signals:
    void stripReady(const QString& path);

private:
    explicit TakeStripCache(QObject* parent = nullptr);
    static QString keyOf(const QString& path);
    void deliver(const QString& path, const QString& key, std::vector<float> levels);

    QHash<QString, std::vector<float>> strips_; // by key
    QSet<QString> pending_;                     // keys being measured
    QThreadPool pool_;
};
