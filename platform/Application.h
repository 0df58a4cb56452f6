// SPDX-License-Identifier: MIT
#pragma once
// What the engines and screens ask of the desktop around them: time to keep
// running, opening an address outside the application, the idle timer, and
// keeping the machine awake while sound plays.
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
    // Keeps the system from sleeping while the main sound plays.
    virtual void setSleepInhibited(bool inhibited) = 0;
};

} // namespace platform
