// SPDX-License-Identifier: MIT
#pragma once
// The desktop's media controls (media keys, the shell's media panel): what the
// player shows them, and what they ask of it. Called and answering on the main thread.
#include <string>

namespace platform {

class MediaControlsDelegate {
public:
    virtual ~MediaControlsDelegate() = default;
    // Start or stop the main sound, as START and STOP do. Repeated asks are harmless.
    virtual void mediaControlsPlay() = 0;
    virtual void mediaControlsPause() = 0;
    // Bring the window to the front (only asked when the controls were told there is one).
    virtual void mediaControlsRaise() = 0;
    virtual void mediaControlsQuit() = 0;
};

class MediaControls {
public:
    virtual ~MediaControls() = default;
    // Not owned; null stops the asks from reaching anyone.
    virtual void setDelegate(MediaControlsDelegate* delegate) = 0;
    virtual void setPlaying(bool playing) = 0;
    // What plays now ("Pink noise").
    virtual void setTitle(const std::string& title) = 0;
};

} // namespace platform
