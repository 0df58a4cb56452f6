// SPDX-License-Identifier: MIT
#include "platform/qt/QtTimerService.h"

#include <QTimer>

namespace platform::qt {

namespace {

// One single-shot QTimer per platform timer; it fires on the event loop of the thread it was made
// on.
class QtTimer : public platform::Timer {
public:
    explicit QtTimer(std::function<void()> onTimeout)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        // The callback is moved into the lambda, and the connection ends when timer_ is destroyed
        // with its QtTimer.
        QObject::connect(&timer_, &QTimer::timeout, [callback = std::move(onTimeout)] { callback(); });
    }
    void start(std::chrono::milliseconds delay) override
    {
        // A negative delay is clamped to zero, so the timer fires on the next pass of the loop;
        // starting again restarts the countdown.
        timer_.start(std::max(std::chrono::milliseconds(0), delay));
    }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

QtTimerService::QtTimerService()
{
    // now() counts from here, in milliseconds since the service was made.
    elapsed_.start();
}

std::chrono::milliseconds QtTimerService::now()
{
    return std::chrono::milliseconds(elapsed_.elapsed());
}

std::unique_ptr<platform::Timer> QtTimerService::createTimer(std::function<void()> onTimeout)
{
    return std::make_unique<QtTimer>(std::move(onTimeout));
}

} // namespace platform::qt
