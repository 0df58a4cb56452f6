// SPDX-License-Identifier: MIT
#include "platform/offline/OfflineAudioPlayer.h"

#include "platform/offline/OfflineAudioPlayerFactory.h"
#include "platform/sndfile/SoundFileDecoder.h"

namespace platform::offline {

OfflineAudioPlayer::OfflineAudioPlayer(OfflineAudioPlayerFactory* owner, std::unique_ptr<platform::sndfile::SoundFileDecoder> decoder)
    : owner_(owner)
    , decoder_(std::move(decoder))
{
}

OfflineAudioPlayer::OfflineAudioPlayer(OfflineAudioPlayerFactory* owner, std::shared_ptr<const DecodedSamples::Sound> sound)
    : owner_(owner)
    , sound_(std::move(sound))
{
}

OfflineAudioPlayer::~OfflineAudioPlayer()
{
    // Removes this player from the factory's voice list, so mixInto can never reach a destroyed
    // player. Removing a player that is not listed does nothing.
    owner_->voiceGone(this);
}

bool OfflineAudioPlayer::play()
{
    if (playing_)
        return true;
    playing_ = true;
    // voiceStarted puts startFrame_ at the factory's blockCursor_, so a sample started from inside
    // an end report joins at that frame. A second play() returns before this and does not register
    // again.
    owner_->voiceStarted(this);
    return true;
}

void OfflineAudioPlayer::stop()
{
    playing_ = false;
    owner_->voiceGone(this);
}

} // namespace platform::offline
