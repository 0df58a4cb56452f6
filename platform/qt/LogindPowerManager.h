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
// later is used. Nothing waits for logind: each lock is asked for without
// blocking and held from its answer on (a lock let go of before its answer
// came is let go as the answer comes). Main thread only.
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
    std::string problem() const override { return problem_; }

    // True while a lock was asked for and logind has not answered yet.
    bool awaitingAnswer() const { return idle_.asking || sleep_.asking; }

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    struct Lock {
        const char* what; // "idle", "sleep"
        const char* mode; // "block", "delay"
        const char* why;
        bool wanted = false;
        bool asking = false;
        QDBusUnixFileDescriptor held; // dropping the last copy closes it: the lock goes
    };
    // Asks logind for the lock's inhibitor unless it is held or asked for already.
    void inhibit(Lock& lock);
    void missing(const QString& why);

    platform::PowerListener* listener_ = nullptr;
    Lock idle_ {"idle", "block", "Playing or recording through the night", false, false, {}};
    Lock sleep_ {"sleep", "delay", "Closing the takes being recorded before the machine sleeps", false, false, {}};
    bool subscribed_ = false;
    bool missingLogged_ = false;
    std::string problem_;
};

} // namespace platform::qt
