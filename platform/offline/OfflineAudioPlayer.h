// SPDX-License-Identifier: MIT
#pragma once
// One sample of a render: a decoded sound (shared with every other player of the
// same file) or, for a file too long to keep, a decoder, whose frames its factory
// mixes into the renderer's blocks while it plays. Its end is reported by the factory at the
// exact frame it ends, from inside the pull, so the next sample of a chain starts
// on the following frame. Owned by the sample player; the factory outlives it.
#include "platform/AudioPlayer.h"
#include "platform/offline/DecodedSamples.h"

#include <cstddef>
#include <memory>

namespace platform::sndfile {
class SoundFileDecoder;
}

namespace platform::offline {

class OfflineAudioPlayerFactory;

class OfflineAudioPlayer : public platform::AudioPlayer {
public:
    OfflineAudioPlayer(OfflineAudioPlayerFactory* owner, std::unique_ptr<platform::sndfile::SoundFileDecoder> decoder);
    OfflineAudioPlayer(OfflineAudioPlayerFactory* owner, std::shared_ptr<const DecodedSamples::Sound> sound);
    ~OfflineAudioPlayer() override;

    void setDelegate(platform::AudioPlayerDelegate* delegate) override { delegate_ = delegate; }
    void setVolume(float volume) override { volume_ = volume; }
    bool prepareToPlay() override { return true; }
    bool play() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }

private:
    friend class OfflineAudioPlayerFactory;
    OfflineAudioPlayerFactory* owner_;
    std::unique_ptr<platform::sndfile::SoundFileDecoder> decoder_;
    std::shared_ptr<const DecodedSamples::Sound> sound_;
    size_t position_ = 0; // the next frame of sound_
    platform::AudioPlayerDelegate* delegate_ = nullptr;
    float volume_ = 1.0f;
    bool playing_ = false;
    size_t startFrame_ = 0; // where in the current block it starts
    unsigned long mixedBlock_ = 0; // the last block it was mixed into
};

} // namespace platform::offline
