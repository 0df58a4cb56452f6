// SPDX-License-Identifier: MIT
#include "mix/Fade.h"

#include <algorithm>
#include <cmath>

namespace mix {

namespace {

constexpr double kLn10 = 2.302585092994046;
// The straight line's level at the end, which the lift subtracts.
const double kFloor = std::pow(10.0, -Fade::kDepthDb / 20.0);

} // namespace

double Fade::gainAt(double progress)
{
    if (!(progress > 0.0)) // also NaN: full level is never louder than before
        return 1.0;
    if (progress >= 1.0)
        return 0.0;
    const double line = std::exp(-Fade::kDepthDb / 20.0 * kLn10 * progress);
    return std::max(0.0, (line - kFloor) / (1.0 - kFloor));
}

void Fade::start(int64_t lengthFrames)
{
    from_ = currentGain();
    length_ = std::max<int64_t>(0, lengthFrames);
    position_ = 0;
    fading_ = true;
}

void Fade::reset()
{
    fading_ = false;
    length_ = 0;
    position_ = 0;
    from_ = 1.0;
}

double Fade::currentGain() const
{
    if (!fading_)
        return 1.0;
    if (position_ >= length_)
        return 0.0;
    return from_ * gainAt(static_cast<double>(position_) / static_cast<double>(length_));
}

void Fade::skip(int64_t frames)
{
    if (fading_ && frames > 0)
        position_ = std::min(length_, position_ + frames);
}

void Fade::apply(float* interleaved, int64_t frames, int channels)
{
    if (!fading_ || frames <= 0 || channels <= 0)
        return;
    // Within the fade the straight line is a constant ratio per frame: start
    // from the exact value at this block's first frame and multiply on, which
    // keeps the per-frame cost to one multiplication.
    const double ratio = std::exp(-Fade::kDepthDb / 20.0 * kLn10 / static_cast<double>(std::max<int64_t>(1, length_)));
    double line = std::exp(-Fade::kDepthDb / 20.0 * kLn10 * static_cast<double>(position_) /
                           static_cast<double>(std::max<int64_t>(1, length_)));
    float* p = interleaved;
    for (int64_t f = 0; f < frames; ++f) {
        float gain = 0.0f;
        if (position_ < length_) {
            gain = static_cast<float>(from_ * std::clamp((line - kFloor) / (1.0 - kFloor), 0.0, 1.0));
            line *= ratio;
            ++position_;
        }
        for (int c = 0; c < channels; ++c)
            p[c] *= gain;
        p += channels;
    }
}

} // namespace mix
