// SPDX-License-Identifier: MIT
#include "dsp/GainRamp.h"

#include <algorithm>

namespace dsp {

void GainRamp::rampTo(float target, size_t frames)
{
    // Without this, a length of zero would leave left_ at 0, so apply would never move the gain to
    // target.
    if (frames == 0) {
        setGain(target);
        return;
    }
    // The ramp starts from the current gain, even in the middle of another ramp, so a change of
    // target never jumps.
    start_ = gain_;
    target_ = target;
    length_ = frames;
    left_ = frames;
}

void GainRamp::setGain(float gain)
{
    gain_ = start_ = target_ = gain;
    length_ = left_ = 0;
}

void GainRamp::apply(float* frames, size_t count, int channels)
{
    // A channel count below 1 is treated as mono.
    const size_t ch = static_cast<size_t>(std::max(1, channels));
    size_t i = 0;
    // The ramp: frame k of it (from 1) gets start + (target - start) k / length,
    // so its last frame gets the target exactly.
    for (; i < count && left_ > 0; ++i) {
        --left_;
        // Example: length 4 from 0 to 1 gives 0.25, 0.5, 0.75, then exactly 1.0.
        const size_t k = length_ - left_;
        gain_ = left_ == 0 ? target_
                           : static_cast<float>(start_ + (static_cast<double>(target_) - start_) *
                                                             static_cast<double>(k) / static_cast<double>(length_));
        for (size_t c = 0; c < ch; ++c)
            frames[i * ch + c] *= gain_;
    }
    // After the ramp, the block's remainder takes one constant gain; a gain of 1.0 leaves it as it
    // is.
    if (i == count || gain_ == 1.0f)
        return;
    float* rest = frames + i * ch;
    const size_t n = (count - i) * ch;
    if (gain_ == 0.0f) {
        std::fill(rest, rest + n, 0.0f);
    } else {
        const float g = gain_;
        for (size_t j = 0; j < n; ++j)
            rest[j] *= g;
    }
}

} // namespace dsp
