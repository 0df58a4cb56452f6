// SPDX-License-Identifier: MIT
#pragma once
// What the engines and screens ask of the desktop around them: time to keep
// running, opening an address outside the application, and the idle timer.
// Keeping the machine from suspending is the power manager's (PowerManager.h).
#include <string>

namespace platform {

class Application {
public:
    virtual ~Application() = default;
    // Asks to keep running unattended. Returns an identifier that nobody ends.
    virtual int beginBackgroundTask() = 0;
    // Hands the address to the desktop's handler; false when it cannot.
    virtual bool openURL(const std::string& address) = 0;
    virtual void setIdleTimerDisabled(bool disabled) = 0;
};

} // namespace platform
