// SPDX-License-Identifier: MIT
#pragma once
// The system's power manager as the application sees it: locks that hold back
// a suspend, and the news that the machine is about to sleep or has woken.
//
// Two locks, and no other: an idle lock keeps the machine from suspending on
// its own while the user is away (the desktop's automatic suspend waits), and
// a sleep-delay lock makes a suspend the user asks for wait a moment (at most
// a second or so) for the program to close its takes and quiet its output.
// Nothing here can refuse the user's own suspend.
//
// Where the power manager is missing, the implementation says so once in the
// log and holds nothing; everything else works. Main thread only: the reports
// reach the listener there.
#include <string>

namespace platform {

struct PowerLocks {
    bool idleBlock = false;  // automatic (idle) suspend waits while held
    bool sleepDelay = false; // a requested suspend waits until it is let go

    bool operator==(const PowerLocks&) const = default;
};

class PowerListener {
public:
    virtual ~PowerListener() = default;
    // The machine is about to sleep: get ready, then let the sleep-delay lock go.
    virtual void systemWillSleep() = 0;
    // The machine has woken up (also after a suspend that was cancelled).
    virtual void systemDidWake() = 0;
};

class PowerManager {
public:
    virtual ~PowerManager() = default;
    // Takes the locks asked for that are not held and lets go of the others.
    virtual void setLocks(const PowerLocks& locks) = 0;
    // The locks held now (fewer than asked when the power manager refused or is missing).
    virtual PowerLocks locks() const = 0;
    // Not owned; null clears it.
    virtual void setListener(PowerListener* listener) = 0;
    // Why the locks cannot be held, in one line, as it was logged; empty while they can.
    virtual std::string problem() const { return {}; }
};

} // namespace platform
