// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioSession.h"

namespace platform::qt {

bool QtAudioSession::setCategory(platform::AudioSessionCategory category)
{
    category_ = category;
    return true;
}

bool QtAudioSession::setActive(bool active)
{
    // Nothing to switch: playing and recording streams open on the server's
    // defaults whenever they start.
    active_ = active;
    return true;
}

} // namespace platform::qt
