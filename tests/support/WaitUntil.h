// SPDX-License-Identifier: MIT
#pragma once
// Waiting on a condition in the tests that drive real servers and processes:
// Qt's event loop runs (so queued reports arrive) until the condition holds or
// ms milliseconds have passed, waking every pollMs; the answer is the condition
// itself. Main thread, where the application object lives.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

inline bool waitUntil(const std::function<bool()>& condition, int ms, int pollMs = 2)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, pollMs);
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return condition();
}
