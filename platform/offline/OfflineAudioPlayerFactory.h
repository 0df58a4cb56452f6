// SPDX-License-Identifier: MIT
#pragma once
// Makes the render's players and adds every playing one into the render's mix
// (mix::MasterMix) as one of its sources, reporting each end at its frame. Each file is decoded once for the
// whole render (DecodedSamples) and its players share the frames. It must
// outlive the players it made.
#include "mix/MixSource.h"
#include "platform/AudioPlayer.h"
#include "platform/offline/DecodedSamples.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace platform::offline {

class OfflineAudioPlayer;

class OfflineAudioPlayerFactory : public platform::AudioPlayerFactory, public mix::MixSource {
public:
    explicit OfflineAudioPlayerFactory(int sampleRate = 44100);
    ~OfflineAudioPlayerFactory() override;

    std::unique_ptr<platform::AudioPlayer> createPlayer(const platform::Url& url, platform::Error* error) override;

    // Adds every playing voice into out (mono); reports ends at their frame.
    void mixInto(float* out, size_t frames);
    // mix::MixSource: the players' frames, mono (the render's mix is mono).
    void addTo(float* out, size_t frames, int channels) override;

    const DecodedSamples& samples() const { return samples_; }

private:
    friend class OfflineAudioPlayer;
    void voiceStarted(OfflineAudioPlayer* player);
    void voiceGone(OfflineAudioPlayer* player);

    int sampleRate_;
    DecodedSamples samples_;
    std::vector<OfflineAudioPlayer*> voices_;
    std::vector<float> scratch_;
    size_t blockCursor_ = 0; // the frame of the current block being reported, for voices started meanwhile
    unsigned long blockSerial_ = 0;
};

} // namespace platform::offline
