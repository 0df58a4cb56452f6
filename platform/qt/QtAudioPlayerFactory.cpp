// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioPlayerFactory.h"

#include "platform/qt/AudioMixer.h"
#include "platform/qt/QtAudioPlayer.h"
#include "platform/sndfile/SoundFileDecoder.h"

namespace platform::qt {

std::unique_ptr<platform::AudioPlayer> QtAudioPlayerFactory::createPlayer(const platform::Url& url,
                                                                          platform::Error* error)
{
    // An empty address is refused with its own message before any file is touched.
    if (url.isEmpty()) {
        if (error)
            error->localizedDescription = "No file was named to play.";
        return nullptr;
    }
    const std::string path = url.path();
    // The decoder is opened at the mix's rate and channel count, so every player's frames fit the
    // mixer; when it fails, open() has filled error and null is returned.
    auto decoder = sndfile::SoundFileDecoder::open(path, AudioMixer::kRate, AudioMixer::kChannels, error);
    if (!decoder)
        return nullptr;
    return std::make_unique<QtAudioPlayer>(std::move(decoder), path);
}

} // namespace platform::qt
