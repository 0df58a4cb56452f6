// SPDX-License-Identifier: MIT
#pragma once
// The platform's timers on Qt: QTimer single shots on the main thread's event
// loop (precise timers, so a fade ends when it says), and a monotonic clock
// from QElapsedTimer. Made and used on the main thread.
#include "platform/Timers.h"

#include <QElapsedTimer>

namespace platform::qt {

class QtTimerService : public platform::TimerService {
public:
    QtTimerService();
    std::chrono::milliseconds now() override;
    std::unique_ptr<platform::Timer> createTimer(std::function<void()> onTimeout) override;

private:
    QElapsedTimer elapsed_;
};

} // namespace platform::qt
