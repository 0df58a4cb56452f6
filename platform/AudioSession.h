// SPDX-License-Identifier: MIT
#pragma once
// The process's audio routing category and activation, as the engines ask for
// them before they play or record.
namespace platform {

enum class AudioSessionCategory { Ambient, Playback, PlayAndRecord };

class AudioSession {
public:
    virtual ~AudioSession() = default;
    virtual bool setCategory(AudioSessionCategory category) = 0;
    virtual bool setActive(bool active) = 0;
};

} // namespace platform
