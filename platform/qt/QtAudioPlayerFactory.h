// SPDX-License-Identifier: MIT
#pragma once
// Makes the desktop's sound-file players: the file is opened and its decoder
// made here, so a file that cannot be read is refused with an error naming it.
#include "platform/AudioPlayer.h"

namespace platform::qt {

class QtAudioPlayerFactory : public platform::AudioPlayerFactory {
public:
    std::unique_ptr<platform::AudioPlayer> createPlayer(const platform::Url& url, platform::Error* error) override;
};

} // namespace platform::qt
