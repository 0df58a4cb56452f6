// SPDX-License-Identifier: MIT
#pragma once
// The desktop side of the application services: opening an address in the
// user's browser and keeping the screen awake while the program runs (the
// freedesktop screensaver inhibitor on the session bus). A desktop program is
// never suspended in the background, so asking for background time is accepted
// and does nothing. The machine's suspend is LogindPowerManager's.
//
// Where a bus or its service is missing (a bare X server, a container, CI) one
// line is logged the first time and the request is otherwise ignored: the
// program works the same, the machine may just dim or sleep. Nothing waits for
// the screensaver: the inhibitor is asked for without blocking and counts from
// its answer on; let go of before the answer came, it is let go as it comes.
// Main thread.
#include "platform/Application.h"

#include <QObject>

#include <cstdint>

namespace platform::qt {

class QtApplication : public platform::Application {
public:
    QtApplication();
    ~QtApplication() override;
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

    // No-op on the desktop: the process keeps running when its window is hidden.
    // The identifier counts up so callers can still tell requests apart.
    int beginBackgroundTask() override;
    // QDesktopServices::openUrl; false for an address that does not parse or
    // that no handler took.
    bool openURL(const std::string& address) override;
    void setIdleTimerDisabled(bool disabled) override;

    bool isIdleTimerDisabled() const { return screenSaverInhibited_; }
    // True while the screensaver has not answered a request yet.
    bool awaitingAnswer() const { return asking_; }

private:
    // Brings the screensaver in line with what is wanted, one request at a time.
    void follow();

    int backgroundTasks_ = 0;
    uint32_t screenSaverCookie_ = 0;
    bool wanted_ = false;
    bool asking_ = false;
    bool screenSaverInhibited_ = false;
    bool screenSaverMissingLogged_ = false;
    QObject answers_; // the pending answers' watchers, which go with this
};

} // namespace platform::qt
