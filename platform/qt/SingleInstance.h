// SPDX-License-Identifier: MIT
#pragma once
// One window per session, the freedesktop way: the window owns the well-known
// bus name io.github.noisebed.Noisebed (the name of its desktop file), beside
// its media controls object. A second launch finds the name taken and asks the
// owner, through that object, to raise its window (or to play, for `play`).
// Everything here is on the session bus; without one there is no second
// instance to find and every launch runs alone.
#include <QString>

namespace platform::qt {

class SingleInstance {
public:
    static constexpr const char* kWindowName = "io.github.noisebed.Noisebed";

    enum class Claim { Ours, Taken, NoBus };

    // Tries to own the window's name on the session bus; kept until the process ends.
    static Claim claimWindow();
    // True when a window owns the name now.
    static bool windowRunning();
    // Calls method ("Raise" on org.mpris.MediaPlayer2, "Play" on
    // org.mpris.MediaPlayer2.Player) on the running window; false with *error
    // set when it did not answer.
    static bool askWindow(const QString& interface, const QString& method, QString* error);
};

} // namespace platform::qt
