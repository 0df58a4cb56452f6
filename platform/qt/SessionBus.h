// SPDX-License-Identifier: MIT
#pragma once
// The desktop session's bus, as every D-Bus user of the program sees it: where
// there is none (a bare X server, a container, CI) the first to ask logs one
// line for all of them (no media controls, no single window, the screen may
// dim) and each goes on without it. Main thread.
namespace platform::qt {

class SessionBus {
public:
    // True when the session bus is connected; otherwise false, with the one line logged the first time.
    static bool available();
};

} // namespace platform::qt
