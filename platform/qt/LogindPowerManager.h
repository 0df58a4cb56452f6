// SPDX-License-Identifier: MIT
#pragma once
// The power manager of a systemd desktop: logind (org.freedesktop.login1) on
// the system bus. Each lock is an inhibitor that logind hands out as a file
// descriptor; closing the descriptor lets it go, and so does the process's end.
// The idle lock is an "idle" inhibitor in "block" mode (automatic suspend
// waits); the sleep-delay lock is a "sleep" inhibitor in "delay" mode (a suspend
// the user asks for waits until it is let go, or logind's own few seconds
// pass). A blocking "sleep" inhibitor is never taken: it would refuse the
// user's own suspend.
//
// logind's PrepareForSleep signal is relayed to the listener: true as the
// machine goes to sleep, false once it is back.
//
// Without a system bus or a logind on it, one line is logged the first time
// and nothing is held; every request is tried again, so a logind that appears
// later is used. Calls block for at most two seconds (a missing service
// answers at once). Main thread only.
#include "platform/PowerManager.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace platform::qt {

class LogindPowerManager final : public QObject, public platform::PowerManager {
    Q_OBJECT
public:
    LogindPowerManager();
    ~LogindPowerManager() override;
    LogindPowerManager(const LogindPowerManager&) = delete;
    LogindPowerManager& operator=(const LogindPowerManager&) = delete;

    void setLocks(const platform::PowerLocks& locks) override;
    platform::PowerLocks locks() const override;
    void setListener(platform::PowerListener* listener) override;

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    // An inhibitor for what ("idle", "sleep") in mode ("block", "delay"); invalid when refused.
    QDBusUnixFileDescriptor inhibit(const char* what, const char* mode, const char* why);
    void missing(const QString& why);

    platform::PowerListener* listener_ = nullptr;
    QDBusUnixFileDescriptor idleLock_;  // dropping the last copy closes it: the lock goes
    QDBusUnixFileDescriptor sleepLock_;
    bool subscribed_ = false;
    bool missingLogged_ = false;
};

} // namespace platform::qt
