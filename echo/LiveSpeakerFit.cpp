// SPDX-License-Identifier: MIT
#include "echo/LiveSpeakerFit.h"

#include <algorithm>
#include <cmath>

namespace echo {

namespace {

constexpr size_t kChunk = 1024;
// Seconds of the played sound kept beyond the minute: what the output holds
// ahead of the microphone (its latency, the room's delay) must still be there.
constexpr double kPlayedSlack = 6.0;
// An alignment that moved this much is another room.
constexpr double kSameDelay = 0.001;
constexpr double kSameDrift = 2.0;

} // namespace

LiveSpeakerFit::LiveSpeakerFit(const LiveSpeakerFitSettings& settings)
    : s_(settings), playedIn_(size_t(2 * settings.maxPlayedRate)),
      playedRing_(size_t((settings.fitSeconds + kPlayedSlack) * settings.fitRate)),
      micIn_(size_t(2 * settings.micRate)), mono_(kChunk),
      micRing_(size_t(settings.fitSeconds * settings.fitRate)), workMic_(micRing_.size()),
      workPlayed_(playedRing_.size())
{
    worker_ = std::thread([this] { work(); });
}

LiveSpeakerFit::~LiveSpeakerFit()
{
    state_.store(Stopping);
    state_.notify_all();
    worker_.join();
}

void LiveSpeakerFit::pushPlayed(const float* mono, size_t count, int rate, int64_t position)
{
    if (count == 0 || rate < 1 || rate > s_.maxPlayedRate)
        return;
    if (rate != playedRate_ || position < playedEnd_ || position > playedEnd_ + int64_t(playedIn_.capacity())) {
        // A new stream (or a gap longer than is kept): start over from here.
        playedIn_.clear();
        playedRate_ = rate;
        const double step = double(rate) / s_.fitRate;
        playedNext_ = int64_t(std::ceil(double(position) / step));
        playedFirst_ = playedNext_;
    }
    playedIn_.push(mono, count, position);
    playedEnd_ = position + int64_t(count);
    producePlayed();
}

void LiveSpeakerFit::producePlayed()
{
    const double step = double(playedRate_) / s_.fitRate;
    const double reach = ReferenceLine::kHalfTaps * step + 1.0;
    const auto ring = int64_t(playedRing_.size());
    while (double(playedNext_) * step + reach < double(playedEnd_)) {
        // Up to the ring's end, a chunk at a time.
        const auto at = size_t(playedNext_ % ring);
        const auto ready = int64_t((double(playedEnd_) - reach) / step) - playedNext_ + 1;
        const auto n = size_t(std::min<int64_t>({ready, ring - int64_t(at), int64_t(kChunk)}));
        if (n == 0)
            break;
        playedIn_.read(double(playedNext_) * step, step, playedRing_.data() + at, n);
        playedNext_ += int64_t(n);
    }
}

void LiveSpeakerFit::restartMicrophone(int64_t position)
{
    micIn_.clear();
    const double step = double(s_.micRate) / s_.fitRate;
    micNext_ = int64_t(std::ceil(double(position) / step));
    micFirst_ = micNext_;
    micEnd_ = position;
}

void LiveSpeakerFit::pushMicrophone(const float* frames, size_t count, int channels, int64_t position,
                                    const Alignment& alignment)
{
    if (count == 0 || channels < 1)
        return;
    if (position != micEnd_ || std::abs(alignment.delaySeconds - alignment_.delaySeconds) > kSameDelay ||
        std::abs(alignment.driftPpm - alignment_.driftPpm) > kSameDrift) {
        restartMicrophone(position);
        alignment_ = alignment;
    }
    const auto ch = size_t(channels);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kChunk, count - done);
        for (size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (size_t c = 0; c < ch; ++c)
                sum += frames[(done + i) * ch + c];
            mono_[i] = sum / float(channels);
        }
        micIn_.push(mono_.data(), n, micEnd_);
        micEnd_ += int64_t(n);
        done += n;
    }
    sinceFit_ += double(count) / s_.micRate;
    produceMicrophone();
    maybeStart();
}

void LiveSpeakerFit::produceMicrophone()
{
    const double step = double(s_.micRate) / s_.fitRate;
    const double reach = ReferenceLine::kHalfTaps + 1.0;
    const auto ring = int64_t(micRing_.size());
    while (double(micNext_) * step + reach < double(micEnd_)) {
        const auto at = size_t(micNext_ % ring);
        const auto ready = int64_t((double(micEnd_) - reach) / step) - micNext_ + 1;
        const auto n = size_t(std::min<int64_t>({ready, ring - int64_t(at), int64_t(kChunk)}));
        if (n == 0)
            break;
        micIn_.read(double(micNext_) * step, step, micRing_.data() + at, n);
        micNext_ += int64_t(n);
    }
}

void LiveSpeakerFit::maybeStart()
{
    const auto micRing = int64_t(micRing_.size());
    if (micNext_ - micFirst_ < micRing || playedRate_ == 0)
        return;
    if (everFitted_ && sinceFit_ < s_.refitSeconds)
        return;
    if (state_.load(std::memory_order_acquire) != Idle)
        return;
    // The played samples the minute heard, at the fit's rate, a little wider either way.
    const int64_t micStart = micNext_ - micRing;
    const double rate = s_.fitRate;
    const double clock = 1.0 - alignment_.driftPpm * 1e-6;
    const double from = (double(micStart) / rate * clock - alignment_.delaySeconds) * rate - rate * 0.05;
    const double to = (double(micNext_) / rate * clock - alignment_.delaySeconds) * rate + rate * 0.05;
    const auto playedRing = int64_t(playedRing_.size());
    const int64_t oldest = std::max(playedFirst_, playedNext_ - playedRing);
    if (!std::isfinite(from) || !std::isfinite(to) || to > double(playedNext_))
        return; // not played yet: wait
    if (from < double(oldest)) {
        restartMicrophone(micEnd_); // no longer kept: hear another minute
        return;
    }
    const auto p0 = int64_t(std::floor(from));
    const auto p1 = int64_t(std::ceil(to));
    for (int64_t i = 0; i < micRing; ++i)
        workMic_[size_t(i)] = micRing_[size_t((micStart + i) % micRing)];
    workPlayedCount_ = size_t(p1 - p0);
    for (int64_t i = 0; i < p1 - p0; ++i)
        workPlayed_[size_t(i)] = playedRing_[size_t((p0 + i) % playedRing)];
    workMicStart_ = micStart;
    workPlayedStart_ = p0;
    workAlignment_ = alignment_;
    sinceFit_ = 0;
    everFitted_ = true;
    state_.store(Requested, std::memory_order_release);
    state_.notify_all();
}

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

void LiveSpeakerFit::work()
{
    for (;;) {
        int s = state_.load(std::memory_order_acquire);
        while (s == Idle || s == Done) {
            state_.wait(s);
            s = state_.load(std::memory_order_acquire);
        }
        if (s == Stopping)
            return;
        SpeakerFitSettings fs;
        fs.sampleRate = s_.fitRate;
        const SpeakerFitResult r =
            SpeakerFit(fs).fit(workMic_.data(), workMic_.size(), workMicStart_, workPlayed_.data(), workPlayedCount_,
                               workPlayedStart_, workAlignment_,
                               [this] { return state_.load(std::memory_order_relaxed) != Stopping; });
        result_ = r;
        int requested = Requested;
        if (!state_.compare_exchange_strong(requested, Done, std::memory_order_acq_rel))
            return; // stopping
    }
}

} // namespace echo
