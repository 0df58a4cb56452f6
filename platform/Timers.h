// SPDX-License-Identifier: MIT
#pragma once
// Time that passes, for engines that wait: a monotonic clock and single-shot
// timers that fire on the main thread's event loop. Unlike Clock (the local
// wall-clock time for file names) this time never jumps when the system's
// clock is set.
#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// A single-shot timer. Its callback runs on the main thread, never from inside
// start() or stop(); a stopped or destroyed timer does not fire.
class Timer {
public:
    virtual ~Timer() = default;
    // (Re)arms the timer to fire once after delay (at once for 0 or less).
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
};

class TimerService {
public:
    virtual ~TimerService() = default;
    // Milliseconds since an arbitrary fixed moment; never goes back.
    virtual std::chrono::milliseconds now() = 0;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout) = 0;
};

} // namespace platform
