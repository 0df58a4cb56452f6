// SPDX-License-Identifier: MIT
#include "recorder/SoundDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int64_t framesFor(double seconds, int rate)
{
    // A negative duration rounds to a negative count and is clamped to 0.
    return std::max<int64_t>(0, std::llround(seconds * rate));
}

} // namespace

SoundDetector::SoundDetector(const SoundDetectorSettings& settings, SoundDetectorDelegate* delegate)
    : settings_(settings), delegate_(delegate)
{
    channels_ = std::max(1, settings_.channels);
    const int rate = std::max(1, settings_.sampleRate);
    // At the defaults, 0.1 s at 8000 Hz is 800 frames. Later durations are measured against this
    // rounded window, not the setting.
    window_ = static_cast<int>(std::max<int64_t>(1, framesFor(settings_.windowSeconds, rate)));
    const double windowSeconds = double(window_) / rate;
    // Counted in whole windows: a run of windows is "at least 200 ms" when it covers them.
    minAbove_ = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(settings_.minSoundSeconds / windowSeconds - 1e-9)));
    preRoll_ = framesFor(settings_.preRollSeconds, rate);
    // The hang is checked at window ends, so it is a whole number of windows.
    hang_ = std::max<int64_t>(1, std::llround(settings_.hangSeconds / windowSeconds)) * window_;
    maxTake_ = std::max<int64_t>(window_, framesFor(settings_.maxTakeSeconds, rate));
    thresholdBins_ = std::max(0.0, settings_.thresholdDb) * kBinsPerDb;

    // At 8000 Hz, any cutoff from just above 0 up to 3600 Hz is filtered. Beyond that, the level
    // is taken on the raw samples.
    filtered_ = settings_.highPassHz > 0 && settings_.highPassHz < 0.45 * rate;
    if (filtered_) {
        // Fourth-order Butterworth: two sections with these Q values.
        const double qs[2] = {0.54119610, 1.30656296};
        const double w = 2.0 * M_PI * settings_.highPassHz / rate;
        for (int k = 0; k < 2; ++k) {
            const double alpha = std::sin(w) / (2.0 * qs[k]);
            const double c = std::cos(w);
            const double a0 = 1.0 + alpha;
            Section& sec = sections_[size_t(k)];
            // High-pass biquad coefficients, normalized by a0 so that a0 drops out of highPass().
            // b2 equals b0 for this response.
            sec.b0 = (1.0 + c) / 2.0 / a0;
            sec.b1 = -(1.0 + c) / a0;
            sec.b2 = sec.b0;
            sec.a1 = -2.0 * c / a0;
            sec.a2 = (1.0 - alpha) / a0;
        }
    }
    state_.assign(size_t(channels_), {0.0, 0.0, 0.0, 0.0});

    // Room for the pre-roll before an onset that is only known minAbove_ windows later.
    ringFrames_ = preRoll_ + (minAbove_ + 1) * window_;
    ring_.assign(static_cast<size_t>(ringFrames_ * channels_), 0);
    // Defaults: 60 / 0.1 = 600 windows of history.
    const auto historyWindows = static_cast<size_t>(std::max<int64_t>(1, std::llround(settings_.floorSeconds / windowSeconds)));
    history_.assign(historyWindows, 0);
}

float SoundDetector::floorDb() const
{
    if (historyCount_ == 0)
        return kQuietestDb;
    return kQuietestDb + float(floorBin_) / kBinsPerDb;
}

int SoundDetector::levelBin(double meanSquare) const
{
    // Zero, and also NaN, which fails every comparison, fall into bin 0, i.e. kQuietestDb.
    if (!(meanSquare > 0))
        return 0;
    const double db = 10.0 * std::log10(meanSquare);
    // A mean square of 1e-3 is -30 dB. That gives (−30 + 100) × 4 = bin 280 out of kBins = 401.
    const double bin = std::round((db - double(kQuietestDb)) * kBinsPerDb);
    return static_cast<int>(std::clamp(bin, 0.0, double(kBins - 1)));
}

void SoundDetector::process(const int16_t* frames, size_t count)
{
    while (count > 0) {
        // A chunk never crosses a window end, so endWindow() sees exactly one window's frames.
        const auto n = static_cast<size_t>(std::min<int64_t>(int64_t(count), windowStart_ + window_ - pos_));
        const size_t samples = n * size_t(channels_);

        // Into the ring, in up to two pieces where it wraps.
        const auto at = static_cast<size_t>(pos_ % ringFrames_);
        const size_t first = std::min<size_t>(n, size_t(ringFrames_) - at);
        // The frames go into the ring before writeThrough() runs, because a running take reads its
        // frames back from the ring.
        std::memcpy(ring_.data() + at * channels_, frames, first * channels_ * sizeof(int16_t));
        if (first < n)
            std::memcpy(ring_.data(), frames + first * channels_, (n - first) * channels_ * sizeof(int16_t));

        if (filtered_) {
            double sum = 0;
            for (size_t i = 0; i < samples; ++i) {
                const double y = highPass(int(i % size_t(channels_)), frames[i]);
                sum += y * y;
            }
            windowSum_ += sum;
        } else {
            uint64_t sum = 0;
            for (size_t i = 0; i < samples; ++i) {
                const int32_t s = frames[i];
                // s × s is at most 32768² = 2³⁰, which fits in int32. The unsigned casts keep the
                // sum from going negative.
                sum += uint64_t(uint32_t(s * s));
            }
            windowSum_ += double(sum);
        }

        pos_ += int64_t(n);
        frames += samples;
        count -= n;
        if (active_)
            writeThrough(pos_);
        if (pos_ == windowStart_ + window_)
            endWindow();
    }
}

double SoundDetector::highPass(int c, double x)
{
    std::array<double, 4>& z = state_[size_t(c)];
    for (int k = 0; k < 2; ++k) {
        const Section& s = sections_[size_t(k)];
        double& z1 = z[size_t(2 * k)];
        double& z2 = z[size_t(2 * k + 1)];
        const double y = s.b0 * x + z1;
        z1 = s.b1 * x - s.a1 * y + z2;
        z2 = s.b2 * x - s.a2 * y;
        x = y;
    }
    return x;
}

void SoundDetector::endWindow()
{
    const double fullScale = 32768.0 * 32768.0;
    // Normalized so a full-scale square wave measures 1, i.e. 0 dBFS.
    const double meanSquare = windowSum_ / (double(window_) * channels_ * fullScale);
    const int bin = levelBin(meanSquare);
    const bool haveFloor = historyCount_ > 0;
    // The floor used here is from earlier windows only; this window joins the history below. So
    // the very first window can never be above. At the default 12 dB, the threshold is 48 bins.
    const bool above = haveFloor && double(bin) > double(floorBin_) + thresholdBins_;
    if (delegate_) {
        // The delegate gets the unbinned level, clamped at kQuietestDb.
        const float levelDb = meanSquare > 0 ? std::max(kQuietestDb, float(10.0 * std::log10(meanSquare))) : kQuietestDb;
        delegate_->detectorMeasured(windowStart_, levelDb, floorDb());
    }

    // The window joins the floor's history, pushing out the oldest.
    if (historyCount_ == history_.size())
        --histogram_[history_[historyNext_]];
    else
        ++historyCount_;
    history_[historyNext_] = static_cast<uint16_t>(bin);
    ++histogram_[size_t(bin)];
    historyNext_ = (historyNext_ + 1) % history_.size();
    // With 600 windows and percentile 0.1, rank = floor(0.1 × 599) = 59. The floor is then the
    // 60th-lowest bin in the history.
    const auto rank = static_cast<uint64_t>(settings_.floorPercentile * double(historyCount_ - 1));
    uint64_t seen = 0;
    for (int b = 0; b < kBins; ++b) {
        seen += histogram_[size_t(b)];
        if (seen > rank) {
            floorBin_ = b;
            break;
        }
    }

    if (above) {
        if (aboveRun_ == 0)
            runStart_ = windowStart_;
        ++aboveRun_;
    } else {
        aboveRun_ = 0;
    }

    if (active_) {
        if (above)
            takeEnd_ = pos_ + hang_;
        else if (pos_ >= takeEnd_)
            endTake(false);
    } else if (aboveRun_ >= minAbove_) {
        // The pre-roll is clipped so that it never overlaps the previous take, never reaches older
        // than the ring still holds, and never goes below frame 0. Example with defaults: a first
        // run starting at frame 20000 ends its second window at 21600. That gives max(4000, 0,
        // 3200, 0) = 4000.
        const int64_t start = std::max({runStart_ - preRoll_, lastTakeEnd_, pos_ - ringFrames_, int64_t(0)});
        beginTake(start, false);
        // Hands the whole pre-roll and the run so far to the new take at once.
        writeThrough(pos_);
        takeEnd_ = pos_ + hang_;
    }

    windowStart_ = pos_;
    windowSum_ = 0;
}

void SoundDetector::beginTake(int64_t startFrame, bool continued)
{
    active_ = true;
    // A fresh take, so peak and frames restart from 0.
    take_ = DetectedTake {};
    take_.startFrame = startFrame;
    take_.continued = continued;
    written_ = startFrame;
    if (delegate_)
        delegate_->detectorTakeBegan(startFrame, continued);
}

void SoundDetector::endTake(bool continues)
{
    take_.frames = written_ - take_.startFrame;
    take_.continues = continues;
    active_ = false;
    // Marks where the next take's pre-roll must stop.
    lastTakeEnd_ = written_;
    if (delegate_)
        delegate_->detectorTakeEnded(take_);
}

void SoundDetector::writeThrough(int64_t upTo)
{
    while (active_ && written_ < upTo) {
        // A take that reaches exactly maxTake_ frames is closed. The next one begins at written_,
        // so no frame is lost or repeated.
        if (written_ - take_.startFrame == maxTake_) {
            // Too long for one take: the sound goes on in the next, from the next frame.
            endTake(true);
            beginTake(written_, true);
        }
        const int64_t end = std::min(upTo, take_.startFrame + maxTake_);
        while (written_ < end) {
            const auto at = static_cast<size_t>(written_ % ringFrames_);
            // Also stops at the ring's end, so each delegate call gets one contiguous piece.
            const auto n = static_cast<size_t>(std::min<int64_t>(end - written_, ringFrames_ - int64_t(at)));
            const int16_t* p = ring_.data() + at * channels_;
            int peak = take_.peak;
            for (size_t i = 0; i < n * size_t(channels_); ++i)
                peak = std::max(peak, std::abs(int(p[i])));
            // The absolute value of -32768 is 32768, which does not fit in int16_t. It is stored
            // as 32767.
            take_.peak = static_cast<int16_t>(std::min(peak, 32767));
            if (delegate_)
                delegate_->detectorTakeFrames(p, n);
            written_ += int64_t(n);
        }
    }
}

void SoundDetector::finish()
{
    if (!active_)
        return;
    // Writing the last frames may itself cut the take at the maximum and start a continuation. The
    // check below then ends whichever take is running.
    writeThrough(pos_);
    if (active_)
        endTake(false);
}
