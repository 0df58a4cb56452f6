// SPDX-License-Identifier: MIT
#pragma once
// The audio session as the engines see it: a routing category and an active
// flag. On this desktop the sound server routes every stream itself (the
// default output and input, whatever the user picked in the mixer), so the
// session routes nothing: it only remembers what was asked, which keeps the
// engines' calls meaningful and lets tests see them.
#include "platform/AudioSession.h"

namespace platform::qt {

class QtAudioSession : public platform::AudioSession {
public:
    bool setCategory(platform::AudioSessionCategory category) override;
    bool setActive(bool active) override;

    platform::AudioSessionCategory category() const { return category_; }
    bool isActive() const { return active_; }

private:
    platform::AudioSessionCategory category_ = platform::AudioSessionCategory::Ambient;
    bool active_ = false;
};

} // namespace platform::qt
