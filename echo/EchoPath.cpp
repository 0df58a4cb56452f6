// SPDX-License-Identifier: MIT
#include "echo/EchoPath.h"

#include <algorithm>
#include <cmath>

namespace echo {

// Returns nothing for fewer than one channel, a reference rate below one, or when any channel's
// canceller cannot be built. Each channel gets its own canceller with the same settings.
std::unique_ptr<EchoPath> EchoPath::create(const EchoPathSettings& settings)
{
    if (settings.channels < 1 || settings.referenceRate < 1)
        return nullptr;
    std::vector<std::unique_ptr<EchoCanceller>> cancellers;
    CancellerSettings cs;
    cs.sampleRate = settings.sampleRate;
    cs.filterSeconds = settings.filterSeconds;
    cs.suppressResidual = settings.suppressResidual;
    for (int c = 0; c < settings.channels; ++c) {
        auto canceller = createCanceller(settings.kind, cs);
        if (!canceller)
            return nullptr;
        cancellers.push_back(std::move(canceller));
    }
    return std::make_unique<EchoPath>(settings, std::move(cancellers));
}

// The constructor reads frameSize() from cancellers.front(), so the vector must not be empty;
// create() ensures that. The line holds historySeconds + filterSeconds of played sound, for
// example (4 + 0.3) × 16000 = 68800 samples.
EchoPath::EchoPath(const EchoPathSettings& settings, std::vector<std::unique_ptr<EchoCanceller>> cancellers)
    : settings_(settings), channels_(settings.channels), frame_(cancellers.front()->frameSize()),
      cancellers_(std::move(cancellers)),
      line_(size_t(std::ceil((settings.historySeconds + settings.filterSeconds) * settings.referenceRate))),
      speaker_(settings.speaker, settings.referenceRate), shaped_(4096),
      in_(frame_ * size_t(channels_)), last_(in_.size()), ref_(frame_), mic_(frame_), clean_(frame_)
{
}

void EchoPath::reset()
{
    for (auto& c : cancellers_)
        c->reset();
    // The alignment and the count of cancelled frames are kept; only the learned room, the played
    // sound and the positions go.
    line_.clear();
    speaker_.reset();
    fill_ = 0;
    micPos_ = 0;
}

void EchoPath::pushReference(const float* mono, size_t count, int64_t position)
{
    // A linear curve is pushed unchanged. Otherwise the sound is shaped in chunks of shaped_'s
    // 4096 samples, each pushed at position + done, so nothing is allocated.
    if (speaker_.curve().linear()) {
        line_.push(mono, count, position);
        return;
    }
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(shaped_.size(), count - done);
        speaker_.process(mono + done, shaped_.data(), n);
        line_.push(shaped_.data(), n, position + int64_t(done));
        done += n;
    }
}

size_t EchoPath::process(const float* in, size_t count, float* out)
{
    size_t written = 0;
    const auto ch = size_t(channels_);
    while (count > 0) {
        // Takes only what completes the current frame; each frame is ch interleaved samples.
        const size_t n = std::min(count, frame_ - fill_);
        std::copy(in, in + n * ch, in_.begin() + long(fill_ * ch));
        fill_ += n;
        in += n * ch;
        count -= n;
        if (fill_ == frame_) {
            // Output goes after what was already written, which is why out needs room for count +
            // frameSize() frames.
            runFrame(out + written * ch);
            written += frame_;
            micPos_ += int64_t(frame_);
            fill_ = 0;
        }
    }
    return written;
}

size_t EchoPath::finish(float* out)
{
    if (fill_ == 0)
        return 0;
    const size_t n = fill_;
    // The padding is zero. The result goes to last_, so out only needs room for the n real frames.
    std::fill(in_.begin() + long(fill_ * size_t(channels_)), in_.end(), 0.0f);
    // The frame is run whole; only its first n frames are real.
    runFrame(last_.data());
    std::copy(last_.begin(), last_.begin() + long(n * size_t(channels_)), out);
    micPos_ += int64_t(n);
    fill_ = 0;
    return n;
}

double EchoPath::readStart() const
{
    // The microphone position in seconds, run through the clock ratio, less the delay, plus the
    // lead, in reference samples. For example, micPos 16000 at 16 kHz with no drift, a delay of
    // 0.2 and a lead of 0.01 gives (1 - 0.2 + 0.01) × 16000 = 12960.
    const double clock = 1.0 - alignment_.driftPpm * 1e-6;
    return double(settings_.referenceRate) *
           (double(micPos_) / settings_.sampleRate * clock - alignment_.delaySeconds + settings_.leadSeconds);
}

bool EchoPath::hearsNothing() const
{
    // Whether the frame starting at micPos_ would read only silence (see runFrame()).
    const auto reach = int64_t(std::ceil(settings_.filterSeconds * settings_.referenceRate)) + ReferenceLine::kHalfTaps + 1;
    return line_.lastSound() < int64_t(std::floor(readStart())) - reach;
}

void EchoPath::skip(size_t count)
{
    // Ignored while a partial frame is gathered, so micPos_ stays the first frame of in_.
    if (fill_ == 0)
        micPos_ += int64_t(count);
}

void EchoPath::runFrame(float* out)
{
    const double micRate = settings_.sampleRate;
    const double refRate = settings_.referenceRate;
    const double clock = 1.0 - alignment_.driftPpm * 1e-6;
    const double start = readStart();
    // Reference samples per microphone sample, for example 48000 / 16000 × clock, just under 3 for
    // a positive drift.
    const double step = refRate / micRate * clock;
    const auto ch = size_t(channels_);
    // Passed-through frames never reach the cancellers and are not counted in cancelled_.
    if (hearsNothing()) {
        // Nothing played that could still be heard: the microphone as it is.
        std::copy(in_.begin(), in_.end(), out);
        return;
    }
    // One mono reference is read per frame and shared by every channel.
    line_.read(start, step, ref_.data(), frame_);
    for (size_t c = 0; c < ch; ++c) {
        // Each channel is de-interleaved and goes through its own canceller.
        for (size_t i = 0; i < frame_; ++i)
            mic_[i] = in_[i * ch + c];
        cancellers_[c]->process(mic_.data(), ref_.data(), clean_.data());
        for (size_t i = 0; i < frame_; ++i)
            out[i * ch + c] = clean_[i];
    }
    cancelled_ += int64_t(frame_);
}

} // namespace echo
