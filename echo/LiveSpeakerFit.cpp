// SPDX-License-Identifier: MIT
#include "echo/LiveSpeakerFit.h"

#include "echo/ReferenceLine.h"

#include <algorithm>
#include <cmath>

namespace echo {

namespace {

// Seconds of the played sound kept beyond the stretch: what the output holds
// ahead of the microphone (its latency, the room's delay) must still be there.
constexpr double kPlayedSlack = 6.0;
// An alignment that moved this much is another room.
constexpr double kSameDelay = 0.001;
// A drift that has changed by more than this many ppm likewise counts as another room and starts
// the stretch again.
constexpr double kSameDrift = 2.0;

// Scales to the 16-bit range and clamps symmetrically before rounding, so out-of-range input
// saturates instead of wrapping: 2.0f gives 65534, which is clamped to 32767.
int16_t toSample(float x)
{
    return static_cast<int16_t>(std::lrintf(std::clamp(x * 32767.0f, -32767.0f, 32767.0f)));
}

// n kept samples back as floats.
std::vector<float> toFloats(const int16_t* samples, size_t n)
{
    // Divides by the same 32767 that toSample multiplied by, so a kept sample comes back within
    // half a step of what was pushed.
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = float(samples[i]) / 32767.0f;
    return out;
}

} // namespace

// With the defaults, the played ring holds (30 + 6) s × 48000 = 1,728,000 frames and the
// microphone ring holds 30 s × 8000 = 240,000. The worker's played copy holds 31 s × 48000, room
// for the stretch plus its 0.05 s margins. The worker starts only after every buffer exists,
// because it reads them.
LiveSpeakerFit::LiveSpeakerFit(const LiveSpeakerFitSettings& settings)
    : s_(settings), playedRing_(size_t((settings.fitSeconds + kPlayedSlack) * settings.maxPlayedRate)),
      micRing_(size_t(settings.fitSeconds * settings.micRate)), workMic_(micRing_.size()),
      workPlayed_(size_t((settings.fitSeconds + 1.0) * settings.maxPlayedRate))
{
    worker_ = std::thread([this] { work(); });
}

// Stopping wakes the worker's wait, makes the fit's keepGoing test fail so a running fit ends
// early, and makes the worker's Requested-to-Done exchange fail, so join() returns.
LiveSpeakerFit::~LiveSpeakerFit()
{
    state_.store(Stopping);
    state_.notify_all();
    worker_.join();
}

// A changed rate, a position behind the end, or a gap wider than the ring restarts the stream at
// this position; playedFirst_ then keeps maybeStart() from reading frames from before it.
void LiveSpeakerFit::pushPlayed(const float* mono, size_t count, int rate, int64_t position)
{
    if (count == 0 || rate < 1 || rate > s_.maxPlayedRate)
        return;
    const auto ring = int64_t(playedRing_.size());
    if (rate != playedRate_ || position < playedEnd_ || position > playedEnd_ + ring) {
        // A new stream, or a gap longer than is kept: start over from here.
        playedRate_ = rate;
        playedFirst_ = position;
        playedEnd_ = position;
    }
    // At most one ring's worth of zeros is written here, because a wider gap has already restarted
    // the stream above.
    for (int64_t p = playedEnd_; p < position; ++p)
        playedRing_[size_t(p % ring)] = 0; // a short gap is silence
    for (size_t i = 0; i < count; ++i)
        playedRing_[size_t((position + int64_t(i)) % ring)] = toSample(mono[i]);
    playedEnd_ = position + int64_t(count);
}

void LiveSpeakerFit::pushMicrophone(const float* frames, size_t count, int channels, int64_t position,
                                    const Alignment& alignment)
{
    if (count == 0 || channels < 1)
        return;
    // micEnd_ starts at -1, so the first push always starts a stretch, as does any break in
    // positions or an alignment that moved beyond kSameDelay or kSameDrift.
    if (position != micEnd_ || std::abs(alignment.delaySeconds - alignment_.delaySeconds) > kSameDelay ||
        std::abs(alignment.driftPpm - alignment_.driftPpm) > kSameDrift) {
        micFirst_ = position;
        alignment_ = alignment;
    }
    const auto ch = size_t(channels);
    const auto ring = int64_t(micRing_.size());
    // Folds the channels to mono by averaging them before the sample is stored.
    for (size_t i = 0; i < count; ++i) {
        float sum = 0;
        for (size_t c = 0; c < ch; ++c)
            sum += frames[i * ch + c];
        micRing_[size_t((position + int64_t(i)) % ring)] = toSample(sum / float(channels));
    }
    micEnd_ = position + int64_t(count);
    // Counts heard time even across restarts, so the refit interval runs on the microphone's own
    // clock.
    sinceFit_ += double(count) / s_.micRate;
    maybeStart();
}

void LiveSpeakerFit::maybeStart()
{
    const auto micRing = int64_t(micRing_.size());
    // Starts only when a whole ring has been heard under one alignment and some played sound
    // exists; only from Idle, because Requested means the worker is busy and Done means a result
    // still waits for takeResult().
    if (micEnd_ - micFirst_ < micRing || playedRate_ == 0)
        return;
    if (everFitted_ && sinceFit_ < s_.refitSeconds)
        return;
    if (state_.load(std::memory_order_acquire) != Idle)
        return;
    // The played frames the stretch heard, a little wider either way.
    const int64_t micStart = micEnd_ - micRing;
    const double rate = playedRate_;
    const double clock = 1.0 - alignment_.driftPpm * 1e-6;
    const double from = (double(micStart) / s_.micRate * clock - alignment_.delaySeconds - 0.05) * rate;
    const double to = (double(micEnd_) / s_.micRate * clock - alignment_.delaySeconds + 0.05) * rate;
    const auto playedRing = int64_t(playedRing_.size());
    const int64_t oldest = std::max(playedFirst_, playedEnd_ - playedRing);
    // Played sound that has not yet arrived is waited for, leaving the stretch as it is so a later
    // push retries.
    if (!std::isfinite(from) || !std::isfinite(to) || to > double(playedEnd_))
        return; // not played yet: wait
    if (from < double(oldest) || to - from + 2.0 > double(workPlayed_.size())) {
        // Frames already overwritten, or a span too wide for the copy, cannot be recovered, so a
        // whole new fitSeconds must be heard.
        micFirst_ = micEnd_; // no longer kept: hear another stretch
        return;
    }
    const auto p0 = int64_t(std::floor(from));
    const auto p1 = int64_t(std::ceil(to));
    // Unrolls the microphone ring from its oldest frame, so workMic_ is in time order.
    for (int64_t i = 0; i < micRing; ++i)
        workMic_[size_t(i)] = micRing_[size_t((micStart + i) % micRing)];
    workPlayedCount_ = size_t(p1 - p0);
    for (int64_t i = 0; i < p1 - p0; ++i)
        workPlayed_[size_t(i)] = playedRing_[size_t((p0 + i) % playedRing)];
    workMicStart_ = micStart;
    workPlayedStart_ = p0;
    workPlayedRate_ = playedRate_;
    workAlignment_ = alignment_;
    // The refit interval counts from the hand-over, not from when the fit finishes.
    sinceFit_ = 0;
    everFitted_ = true;
    // The release store publishes every work buffer before the worker's acquire load can see
    // Requested.
    state_.store(Requested, std::memory_order_release);
    state_.notify_all();
}

// Succeeds only from Done. The acquire half sees the result_ the worker wrote before its release,
// and the Idle it leaves lets maybeStart() hand over again. A null result still counts the fit.
bool LiveSpeakerFit::takeResult(SpeakerFitResult* result)
{
    int done = Done;
    if (!state_.compare_exchange_strong(done, Idle, std::memory_order_acq_rel))
        return false;
    ++fits_;
    if (result)
        *result = result_;
    return true;
}

SpeakerFitResult LiveSpeakerFit::fitOnWorker()
{
    // Both at the fit's rate: the microphone read up, the played sound down.
    const double rate = s_.fitRate;
    // With the defaults, micStep is 0.5 (reading up) and playedStep is 3 (reading down, the kernel
    // widened). Start positions are rounded up in fit samples so the first read lies on or after
    // the first kept frame. The count drops one so the last read stays inside: 239999 / 0.5 − 1 =
    // 479997.
    const double micStep = double(s_.micRate) / rate;
    const double playedStep = double(workPlayedRate_) / rate;
    const auto micStart = int64_t(std::ceil(double(workMicStart_) / micStep));
    const auto micCount = size_t(double(workMic_.size() - 1) / micStep) - 1;
    std::vector<float> mic(micCount);
    {
        const std::vector<float> heard = toFloats(workMic_.data(), workMic_.size());
        ReferenceLine line(heard.size() + 1);
        line.push(heard.data(), heard.size(), 0);
        line.read(double(micStart) * micStep - double(workMicStart_), micStep, mic.data(), micCount);
    }
    const auto playedStart = int64_t(std::ceil(double(workPlayedStart_) / playedStep));
    const auto playedCount = size_t(double(workPlayedCount_ - 1) / playedStep) - 1;
    std::vector<float> played(playedCount);
    {
        ReferenceLine line(workPlayedCount_ + 1);
        const std::vector<float> sent = toFloats(workPlayed_.data(), workPlayedCount_);
        line.push(sent.data(), sent.size(), 0);
        line.read(double(playedStart) * playedStep - double(workPlayedStart_), playedStep, played.data(), playedCount);
    }
    SpeakerFitSettings fs;
    fs.sampleRate = s_.fitRate;
    // Positions go over in fit-rate samples; the callback turns false once the destructor stores
    // Stopping.
    return SpeakerFit(fs).fit(mic.data(), mic.size(), micStart, played.data(), played.size(), playedStart,
                              workAlignment_, [this] { return state_.load(std::memory_order_relaxed) != Stopping; });
}

void LiveSpeakerFit::work()
{
    for (;;) {
        int s = state_.load(std::memory_order_acquire);
        // Done also waits, so a result not yet taken is never overwritten.
        while (s == Idle || s == Done) {
            state_.wait(s);
            s = state_.load(std::memory_order_acquire);
        }
        if (s == Stopping)
            return;
        result_ = fitOnWorker();
        int requested = Requested;
        // Only the destructor changes the state while it is Requested, so a failed exchange means
        // Stopping.
        if (!state_.compare_exchange_strong(requested, Done, std::memory_order_acq_rel))
            return; // stopping
    }
}

} // namespace echo
