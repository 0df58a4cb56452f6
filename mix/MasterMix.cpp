// SPDX-License-Identifier: MIT
#include "mix/MasterMix.h"

#include "mix/MixListener.h"
#include "mix/MixSource.h"

#include <algorithm>

namespace mix {

// The limiter is built from the clamped channels_ and rate_, which are declared before limiter_
// and so are already set when it is constructed.
MasterMix::MasterMix(int channels, int rate, size_t sourcePass)
    : channels_(std::max(1, channels))
    , rate_(std::max(1, rate))
    , sourcePass_(sourcePass)
    , limiter_(channels_, rate_)
{
}

void MasterMix::addSource(MixSource* source)
{
    // A null or already-added source is ignored, so each source adds into a pass at most once.
    if (source && std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void MasterMix::removeSource(MixSource* source)
{
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void MasterMix::setLength(int64_t frames)
{
    // A negative length becomes 0: a render of no frames, which only pushes the limiter's latency
    // of silence through and then drops all of it.
    length_ = std::max<int64_t>(0, frames);
}

MasterMix::Block MasterMix::mixInto(float* out, size_t frames)
{
    const size_t ch = static_cast<size_t>(channels_);
    const auto latency = static_cast<int64_t>(limiter_.latencyFrames());
    size_t n = frames;
    size_t sound = 0; // frames of the pass that come from the sources; the rest is silence
    if (length_ >= 0) {
        // Example: length 1000, latency 64, frames 512. Pass one gives n 512 and sound 512. Pass
        // two (mixed 512) gives n 512 and sound 488, followed by 24 frames of silence. Pass three
        // (mixed 1024) gives n 40 and sound 0.
        n = static_cast<size_t>(std::clamp<int64_t>(length_ + latency - mixed_, 0, static_cast<int64_t>(n)));
        sound = mixed_ < length_ ? static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), length_ - mixed_)) : 0;
    } else {
        for (MixSource* s : sources_)
            n = std::min(n, s->framesReady(n));
        sound = n;
    }
    if (n == 0)
        return {out, 0, position_};

    std::fill(out, out + n * ch, 0.0f);
    // A sourcePass of 0 means the sources are pulled in one pass over all sound frames.
    const size_t pass = sourcePass_ > 0 ? sourcePass_ : std::max<size_t>(1, sound);
    for (size_t at = 0; at < sound; at += pass) {
        const size_t m = std::min(pass, sound - at);
        for (size_t i = 0; i < sources_.size(); ++i)
            sources_[i]->addTo(out + at * ch, m, channels_);
    }

    // The fade, then the limiter: a fade never makes the limiter work harder.
    if (fadeAt_ >= 0 && sound > 0 && mixed_ + static_cast<int64_t>(sound) > fadeAt_) {
        // The waiting fade begins at frame from inside this block; earlier frames keep their
        // level.
        const size_t from = mixed_ < fadeAt_ ? static_cast<size_t>(fadeAt_ - mixed_) : 0;
        fade_.start(fadeLength_);
        fadeAt_ = -1;
        fade_.apply(out + from * ch, static_cast<int64_t>(sound - from), channels_);
    } else {
        fade_.apply(out, static_cast<int64_t>(sound), channels_);
    }
    // The limiter takes all n frames, including the silent tail, so a render's look-ahead is
    // flushed out.
    limiter_.process(out, n);

    // A render drops the delay line's first frames of silence.
    const size_t skip = length_ >= 0 && mixed_ < latency
                            ? static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), latency - mixed_))
                            : 0;
    // mixed_ counts limiter input, silence included, while position_ counts only frames handed
    // out. In the example the first block skips 64 frames and gives 448.
    mixed_ += static_cast<int64_t>(n);
    const Block block{out + skip * ch, n - skip, position_};
    position_ += static_cast<int64_t>(n - skip);
    return block;
}

void MasterMix::startFadeOut(int64_t lengthFrames, int64_t at)
{
    // at counts input frames; any value at or before mixed_, including the default -1, starts the
    // fade at once.
    if (at > mixed_) {
        fadeAt_ = at;
        fadeLength_ = lengthFrames;
        return;
    }
    fadeAt_ = -1;
    fade_.start(lengthFrames);
}

void MasterMix::cancelFade()
{
    fadeAt_ = -1;
    fade_.reset();
}

void MasterMix::restart()
{
    // fadeAt_ and length_ stay, and a waiting fadeAt_ is now compared against a mixed_ counted
    // again from 0.
    limiter_.reset();
    mixed_ = 0;
    position_ = 0;
}

void MasterMix::addListener(MixListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void MasterMix::removeListener(MixListener* listener)
{
    if (offering_) {
        // Inside offer(): the list keeps its shape until the round is over.
        std::replace(listeners_.begin(), listeners_.end(), listener, static_cast<MixListener*>(nullptr));
        return;
    }
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool MasterMix::hasListeners() const
{
    return std::any_of(listeners_.begin(), listeners_.end(), [](MixListener* l) { return l != nullptr; });
}

void MasterMix::offer(const Block& block, std::chrono::microseconds latency)
{
    // A nested offer() from inside a listener is dropped.
    if (block.count == 0 || listeners_.empty() || offering_)
        return;
    // By index: a listener may leave (or another join) during its call.
    offering_ = true;
    for (size_t i = 0; i < listeners_.size(); ++i)
        if (MixListener* l = listeners_[i])
            l->mixed(block.frames, block.count, channels_, rate_, block.position, latency);
    offering_ = false;
    // Entries nulled by removeListener() during the round are compacted only here.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
}

} // namespace mix
