// SPDX-License-Identifier: MIT
#include "platform/offline/DecodedSamples.h"

#include "platform/sndfile/SoundFileDecoder.h"

namespace platform::offline {

using platform::sndfile::SoundFileDecoder;

DecodedSamples::DecodedSamples(int rate, size_t budgetBytes)
    : rate_(rate)
    , budget_(budgetBytes)
{
}

DecodedSamples::~DecodedSamples() = default;

void DecodedSamples::makeRoom(size_t bytes)
{
    // From the least recently asked for; sounds a player still holds stay.
    for (auto it = recent_.end(); bytes_ + bytes > budget_ && it != recent_.begin();) {
        --it;
        Entry& e = entries_.at(*it);
        // Refused and TooLong entries hold no bytes, and a sound whose count is above one is still
        // held elsewhere, so both are skipped.
        if (!e.sound || e.sound.use_count() > 1)
            continue;
        bytes_ -= e.sound->frames.size() * sizeof(float);
        const std::string path = *it;
        // erase returns the following node, and the loop's decrement then steps to the one before
        // the erased entry.
        it = recent_.erase(it);
        entries_.erase(path);
    }
}

std::shared_ptr<const DecodedSamples::Sound> DecodedSamples::get(const std::string& path, Error* error,
                                                                 Result* result)
{
    if (auto found = entries_.find(path); found != entries_.end()) {
        Entry& e = found->second;
        // splice moves the node to the front without invalidating the iterator kept in the entry.
        recent_.splice(recent_.begin(), recent_, e.recent);
        if (error && e.result == Result::Refused)
            *error = e.error;
        *result = e.result;
        // A cached Refused or TooLong answer returns null without another decode, so decodes_ does
        // not grow.
        return e.sound;
    }

    Entry entry;
    ++decodes_;
    auto decoder = SoundFileDecoder::open(path, rate_, 1, &entry.error);
    if (!decoder) {
        entry.result = Result::Refused;
    } else {
        // The length at the render's rate, known before decoding from the header.
        const double frames = static_cast<double>(decoder->fileFrames()) * rate_ / decoder->fileRate();
        const size_t bytes = static_cast<size_t>(frames + 1) * sizeof(float);
        // More than half the budget (12 MiB by default) is not decoded at all, but the TooLong
        // answer is still remembered.
        if (bytes > budget_ / 2) {
            entry.result = Result::TooLong;
        } else {
            makeRoom(bytes);
            auto sound = std::make_shared<Sound>();
            sound->frames.resize(static_cast<size_t>(frames) + 64);
            size_t got = 0;
            // The header's count may be short of what the file really holds; never
            // past the budget's share, though.
            while (true) {
                if (got == sound->frames.size()) {
                    // Doubling stops once the doubled buffer would pass half the budget; anything
                    // left in the file is then not read.
                    if (sound->frames.size() * sizeof(float) * 2 > budget_ / 2)
                        break;
                    sound->frames.resize(sound->frames.size() * 2);
                }
                const size_t n = decoder->read(sound->frames.data() + got, sound->frames.size() - got);
                got += n;
                if (n == 0)
                    break;
            }
            // Trimmed to the frames actually read, and only these count toward bytes_.
            sound->frames.resize(got);
            sound->frames.shrink_to_fit();
            sound->failed = decoder->failed();
            sound->failure = decoder->failure();
            bytes_ += got * sizeof(float);
            entry.sound = std::move(sound);
        }
    }
    // Every outcome, Refused and TooLong included, goes in at the front as the most recent.
    recent_.push_front(path);
    entry.recent = recent_.begin();
    if (error && entry.result == Result::Refused)
        *error = entry.error;
    *result = entry.result;
    return entries_.emplace(path, std::move(entry)).first->second.sound;
}

} // namespace platform::offline
