// SPDX-License-Identifier: MIT
#pragma once
// One window per session, the freedesktop way: the window owns the well-known
// bus name io.github.noisebed.Noisebed (the name of its desktop file), beside
// its media controls object. A second launch finds the name taken and asks the
// owner, through that object, to raise its window (or to play, for `play`).
//
// The owner may be starting (the name is taken before its window and object
// exist) or ending (its window is gone, its takes are being closed, the name
// goes with the process). A second launch then neither gives up nor opens a
// second window: it waits in the bus's queue for the name and keeps asking,
// until the window answers (it was starting: raised) or the name comes to it
// (the other one has ended: this launch is the window now).
//
// Everything here is on the session bus; without one there is no second
// instance to find and every launch runs alone. Called before any window of
// this process exists, so waiting blocks nothing.
#include <QString>

namespace platform::qt {

class SingleInstance {
public:
    static constexpr const char* kWindowName = "io.github.noisebed.Noisebed";

    enum class Claim { Ours, Taken, NoBus };

    // Tries to own the window's name on the session bus; kept until the process ends.
    static Claim claimWindow();

    enum class Join { Raised, Ours, Failed };
    // For a launch whose claim found the name taken: Raised once the running
    // window came to the front, Ours once the name came to this process (the
    // other one ended), Failed with *error when neither happened within
    // patienceMs (a window that hangs).
    static Join raiseOrWait(int patienceMs, QString* error);

    // True when a window owns the name now.
    static bool windowRunning();
    // Calls method ("Raise" on org.mpris.MediaPlayer2, "Play" on
    // org.mpris.MediaPlayer2.Player) on the running window; false with *error
    // set when it did not answer.
    static bool askWindow(const QString& interface, const QString& method, QString* error, int timeoutMs = 5000);
};

} // namespace platform::qt
