// SPDX-License-Identifier: MIT
#pragma once
// Whether the sound output can play, as the screens and the log tell the user:
// one line saying what keeps it from playing (no sound server, no output
// device), empty when it can. The listener hears each change on the main thread.
#include <string>

namespace platform {

class AudioOutputStatusListener {
public:
    virtual ~AudioOutputStatusListener() = default;
    virtual void audioOutputStatusChanged(const std::string& problem) = 0;
};

class AudioOutputStatus {
public:
    virtual ~AudioOutputStatus() = default;
    // Why the output cannot play, in one line; empty when it can.
    virtual std::string problem() const = 0;
    // Not owned; null clears it.
    virtual void setListener(AudioOutputStatusListener* listener) = 0;
};

} // namespace platform
