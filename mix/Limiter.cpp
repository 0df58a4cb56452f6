// SPDX-License-Identifier: MIT
#include "mix/Limiter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace mix {

namespace {

// Frames checked at once for the quiet path.
constexpr size_t kChunk = 64;

double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

} // namespace

float Limiter::threshold()
{
    static const float t = static_cast<float>(fromDb(kThresholdDb));
    return t;
}

float Limiter::ceiling()
{
    static const float c = static_cast<float>(fromDb(kCeilingDb));
    return c;
}

Limiter::Limiter(int channels, int sampleRate, double lookAheadMs, double releaseMs)
    : channels_(std::max(1, channels)), threshold_(threshold()), ceiling_(ceiling())
{
    const double rate = std::max(1, sampleRate);
    lookAhead_ = std::max(1, static_cast<int>(std::lround(rate * lookAheadMs / 1000.0)));
    window_ = lookAhead_ + 1;
    invWindow_ = 1.0 / window_;
    const double releaseFrames = std::max(1.0, rate * releaseMs / 1000.0);
    releaseCoef_ = std::exp(-1.0 / releaseFrames);
    delay_.resize(static_cast<size_t>(lookAhead_) * static_cast<size_t>(channels_));
    spare_.resize(delay_.size());
    minFrame_.resize(static_cast<size_t>(window_));
    minGain_.resize(static_cast<size_t>(window_));
    envRing_.resize(static_cast<size_t>(window_));
    reset();
}

void Limiter::reset()
{
    std::fill(delay_.begin(), delay_.end(), 0.0f);
    delayPos_ = 0;
    minHead_ = 0;
    minCount_ = 0;
    std::fill(envRing_.begin(), envRing_.end(), 1.0f);
    envPos_ = 0;
    envSum_ = window_;
    belowOne_ = 0;
    envelope_ = 1.0;
    lastGain_ = 1.0f;
    frame_ = 0;
}

float Limiter::requiredGain(float peak) const
{
    // Below the threshold nothing is asked. Above it the output peak follows a
    // knee that leaves the threshold with slope 1 and approaches the ceiling
    // without reaching it: out = T + (C - T)(1 - e^(-(p - T)/(C - T))).
    const double t = threshold_;
    if (peak <= threshold_)
        return 1.0f;
    const double span = static_cast<double>(ceiling_) - t;
    const double out = t + span * -std::expm1(-(static_cast<double>(peak) - t) / span);
    return std::min(1.0f, static_cast<float>(out / peak));
}

void Limiter::processFrame(float* frame)
{
    const size_t ch = static_cast<size_t>(channels_);

    // The frame's peak; a frame holding anything not finite becomes silence.
    float peak = 0.0f;
    bool finite = true;
    for (size_t c = 0; c < ch; ++c) {
        const float a = std::fabs(frame[c]);
        finite = finite && a <= FLT_MAX;
        peak = std::max(peak, a);
    }
    if (!finite) {
        std::fill(frame, frame + ch, 0.0f);
        peak = 0.0f;
    }
    const float required = peak <= threshold_ ? 1.0f : requiredGain(peak);

    // Running minimum over frames n - L .. n (only requirements below 1 are kept;
    // none means 1).
    const size_t w = static_cast<size_t>(window_);
    const auto wrap = [w](size_t i) { return i >= w ? i - w : i; };
    if (minCount_ > 0 && minFrame_[minHead_] + w <= frame_) {
        minHead_ = wrap(minHead_ + 1);
        --minCount_;
    }
    if (required < 1.0f) {
        while (minCount_ > 0 && minGain_[wrap(minHead_ + minCount_ - 1)] >= required)
            --minCount_;
        const size_t at = wrap(minHead_ + minCount_);
        minFrame_[at] = frame_;
        minGain_[at] = required;
        ++minCount_;
    }
    const float minimum = minCount_ > 0 ? minGain_[minHead_] : 1.0f;

    // Release: falls at once, rises smoothly; never above the running minimum.
    // The last 0.001 dB is one step, so the gain ends on exactly 1.0.
    if (minimum <= envelope_) {
        envelope_ = minimum;
    } else {
        const double rising = minimum - (minimum - envelope_) * releaseCoef_;
        envelope_ = minimum - rising < 1e-4 ? minimum : rising;
    }

    // Moving average of the envelope over the window.
    const float env = static_cast<float>(envelope_);
    const float old = envRing_[envPos_];
    envRing_[envPos_] = env;
    envPos_ = wrap(envPos_ + 1);
    belowOne_ += (env < 1.0f ? 1 : 0) - (old < 1.0f ? 1 : 0);
    float gain = 1.0f;
    if (belowOne_ == 0) {
        envSum_ = window_; // exact again: no rounding carried out of a limited stretch
    } else {
        envSum_ += static_cast<double>(env) - old;
        gain = std::clamp(static_cast<float>(envSum_ * invWindow_), 0.0f, 1.0f);
    }

    // Out goes the frame from L frames ago, in goes this one.
    float* delayed = delay_.data() + delayPos_ * ch;
    for (size_t c = 0; c < ch; ++c)
        std::swap(frame[c], delayed[c]);
    delayPos_ = delayPos_ + 1 == static_cast<size_t>(lookAhead_) ? 0 : delayPos_ + 1;
    if (gain != 1.0f) {
        const float limit = ceiling_;
        for (size_t c = 0; c < ch; ++c)
            frame[c] = std::clamp(frame[c] * gain, -limit, limit);
    }
    lastGain_ = gain;
    ++frame_;
}

size_t Limiter::quietRun(const float* samples, size_t frames) const
{
    // A sample is quiet when its magnitude is at most the threshold; comparing
    // the bits of the magnitude as integers says the same for every float
    // (infinities and NaNs have larger bits than any finite value) and lets the
    // compiler test many samples per instruction.
    uint32_t limit = 0;
    std::memcpy(&limit, &threshold_, sizeof limit);
    const auto limitBits = static_cast<int32_t>(limit);
    const size_t ch = static_cast<size_t>(channels_);
    size_t done = 0;
    while (done < frames) {
        const size_t n = std::min(kChunk, frames - done);
        const float* chunk = samples + done * ch;
        int32_t loud = 0;
        for (size_t i = 0; i < n * ch; ++i) {
            int32_t bits = 0;
            std::memcpy(&bits, chunk + i, sizeof bits);
            loud |= static_cast<int32_t>((bits & 0x7fffffff) > limitBits);
        }
        if (loud != 0)
            break;
        done += n;
    }
    return done;
}

void Limiter::passThrough(float* frames, size_t count)
{
    const size_t ch = static_cast<size_t>(channels_);
    const size_t l = static_cast<size_t>(lookAhead_);
    if (count >= l) {
        // Out go the L frames held (oldest first) and all but the last L frames
        // of the run; those stay held: one move of the block instead of a swap
        // per frame.
        float* last = frames + (count - l) * ch;
        std::copy(last, last + l * ch, spare_.data());
        std::memmove(frames + l * ch, frames, (count - l) * ch * sizeof(float));
        const size_t older = (l - delayPos_) * ch;
        std::copy(delay_.begin() + static_cast<long>(delayPos_ * ch), delay_.end(), frames);
        std::copy(delay_.begin(), delay_.begin() + static_cast<long>(delayPos_ * ch), frames + older);
        delay_.swap(spare_);
        delayPos_ = 0;
    } else {
        for (size_t i = 0; i < count;) {
            const size_t run = std::min(count - i, l - delayPos_);
            std::swap_ranges(frames + i * ch, frames + (i + run) * ch, delay_.data() + delayPos_ * ch);
            delayPos_ = delayPos_ + run == l ? 0 : delayPos_ + run;
            i += run;
        }
    }
    frame_ += count;
    lastGain_ = 1.0f;
}

size_t Limiter::releaseRun(float* frames, size_t count)
{
    // processFrame() for frames that ask for no gain reduction while no earlier
    // one in the window does (the running minimum is empty, so 1): the same
    // steps in the same order, without the peak and the minimum's bookkeeping.
    const size_t ch = static_cast<size_t>(channels_);
    const size_t w = static_cast<size_t>(window_);
    const size_t l = static_cast<size_t>(lookAhead_);
    const float limit = ceiling_;
    float gain = lastGain_;
    for (size_t i = 0; i < count; ++i) {
        float* frame = frames + i * ch;
        if (envelope_ < 1.0) {
            const double rising = 1.0 - (1.0 - envelope_) * releaseCoef_;
            envelope_ = 1.0 - rising < 1e-4 ? 1.0 : rising;
        } else {
            envelope_ = 1.0;
        }
        const float env = static_cast<float>(envelope_);
        const float old = envRing_[envPos_];
        envRing_[envPos_] = env;
        envPos_ = envPos_ + 1 == w ? 0 : envPos_ + 1;
        belowOne_ += (env < 1.0f ? 1 : 0) - (old < 1.0f ? 1 : 0);
        gain = 1.0f;
        if (belowOne_ == 0) {
            envSum_ = window_;
        } else {
            envSum_ += static_cast<double>(env) - old;
            gain = std::clamp(static_cast<float>(envSum_ * invWindow_), 0.0f, 1.0f);
        }
        float* delayed = delay_.data() + delayPos_ * ch;
        for (size_t c = 0; c < ch; ++c)
            std::swap(frame[c], delayed[c]);
        delayPos_ = delayPos_ + 1 == l ? 0 : delayPos_ + 1;
        if (gain != 1.0f) {
            for (size_t c = 0; c < ch; ++c)
                frame[c] = std::clamp(frame[c] * gain, -limit, limit);
        }
        if (belowOne_ == 0 && envelope_ == 1.0) {
            // Released: the rest of the run takes the quiet path.
            count = i + 1;
            break;
        }
    }
    lastGain_ = gain;
    frame_ += count;
    return count;
}

void Limiter::process(float* frames, size_t count)
{
    const size_t ch = static_cast<size_t>(channels_);
    size_t done = 0;
    while (done < count) {
        float* at = frames + done * ch;
        if (minCount_ == 0) {
            // Nothing pending: a stretch of finite frames below the threshold
            // only passes through the delay line while nothing is limited, or
            // only moves the release on, exactly as frame by frame.
            const size_t run = quietRun(at, count - done);
            if (run > 0) {
                if (quiet()) {
                    passThrough(at, run);
                    done += run;
                } else {
                    done += releaseRun(at, run);
                }
                continue;
            }
        }
        const size_t n = std::min(kChunk, count - done);
        for (size_t i = 0; i < n; ++i)
            processFrame(at + i * ch);
        done += n;
    }
}

} // namespace mix
