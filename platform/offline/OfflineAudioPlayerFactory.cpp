// SPDX-License-Identifier: MIT
#include "platform/offline/OfflineAudioPlayerFactory.h"

#include "mix/MixMath.h"
#include "platform/offline/OfflineAudioPlayer.h"
#include "platform/sndfile/SoundFileDecoder.h"

#include <algorithm>

namespace platform::offline {

using namespace platform;
using platform::sndfile::SoundFileDecoder;

OfflineAudioPlayerFactory::OfflineAudioPlayerFactory(int sampleRate)
    : sampleRate_(sampleRate)
    , samples_(sampleRate)
{
}

OfflineAudioPlayerFactory::~OfflineAudioPlayerFactory() = default;

std::unique_ptr<AudioPlayer> OfflineAudioPlayerFactory::createPlayer(const Url& url, Error* error)
{
    DecodedSamples::Result result{};
    if (auto sound = samples_.get(url.path(), error, &result))
        return std::make_unique<OfflineAudioPlayer>(this, std::move(sound));
    if (result == DecodedSamples::Result::Refused)
        return nullptr;
    // Too long to keep decoded: this player decodes it as it plays.
    auto decoder = SoundFileDecoder::open(url.path(), sampleRate_, 1, error);
    if (!decoder)
        return nullptr;
    return std::make_unique<OfflineAudioPlayer>(this, std::move(decoder));
}

void OfflineAudioPlayerFactory::voiceStarted(OfflineAudioPlayer* player)
{
    player->startFrame_ = blockCursor_;
    if (std::find(voices_.begin(), voices_.end(), player) == voices_.end())
        voices_.push_back(player);
}

void OfflineAudioPlayerFactory::voiceGone(OfflineAudioPlayer* player)
{
    voices_.erase(std::remove(voices_.begin(), voices_.end(), player), voices_.end());
}

void OfflineAudioPlayerFactory::addTo(float* out, size_t frames, int channels)
{
    if (channels == 1)
        mixInto(out, frames);
}

void OfflineAudioPlayerFactory::mixInto(float* out, size_t frames)
{
    if (scratch_.size() < frames)
        scratch_.resize(frames);
    ++blockSerial_;
    blockCursor_ = 0;
    for (auto* v : voices_)
        v->startFrame_ = 0;
    // Voices started while an end is reported join at that end's frame; keep
    // mixing until every listed voice has had its share of this block. A chain of
    // files that end at once is cut off after a bound rather than spinning.
    for (int reports = 0; reports < 1000;) {
        OfflineAudioPlayer* voice = nullptr;
        for (auto* v : voices_)
            if (v->mixedBlock_ != blockSerial_) {
                voice = v;
                break;
            }
        if (!voice)
            break;
        voice->mixedBlock_ = blockSerial_;
        const size_t start = std::min(voice->startFrame_, frames);
        const size_t want = frames - start;
        size_t got = 0;
        bool ok = true;
        if (const DecodedSamples::Sound* sound = voice->sound_.get()) {
            got = std::min(want, sound->frames.size() - voice->position_);
            mix::addScaled(out + start, sound->frames.data() + voice->position_, got, voice->volume_);
            voice->position_ += got;
            ok = !sound->failed;
        } else {
            got = want ? voice->decoder_->read(scratch_.data(), want) : 0;
            mix::addScaled(out + start, scratch_.data(), got, voice->volume_);
            ok = !voice->decoder_->failed();
        }
        if (got < want) {
            // The sample ended inside this block: report it at its frame. The
            // report may start the next sample (at blockCursor_) and destroy this one.
            ++reports;
            voice->playing_ = false;
            voiceGone(voice);
            blockCursor_ = start + got;
            if (auto* delegate = voice->delegate_) {
                if (ok)
                    delegate->audioPlayerDidFinishPlaying(voice, true);
                else
                    delegate->audioPlayerDecodeErrorDidOccur(voice, Error{"decode error"});
            }
        }
    }
    blockCursor_ = 0;
}

} // namespace platform::offline
