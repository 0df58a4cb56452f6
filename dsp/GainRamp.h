// SPDX-License-Identifier: MIT
#pragma once
// GainRamp: a gain applied frame by frame that moves to a new value in a
// straight line over a given number of frames, for fades in and out without a
// click. At rest on 1.0 it leaves frames untouched; at rest on 0.0 it writes
// silence. The ramp ends exactly on its target, whatever the block sizes.
//
// A plain value object: apply() never allocates and is deterministic.
#include <cstddef>

namespace dsp {

class GainRamp {
public:
    explicit GainRamp(float gain = 1.0f) : gain_(gain), start_(gain), target_(gain) {}

    // Moves from the current gain to target over frames frames (at once for 0).
    void rampTo(float target, size_t frames);
    // Jumps to gain, ending any ramp.
    void setGain(float gain);

    float gain() const { return gain_; }
    float target() const { return target_; }
    bool isRamping() const { return left_ > 0; }
    // At rest on 0: everything applied from now on is silence.
    bool isSilent() const { return left_ == 0 && gain_ == 0.0f; }

    // Multiplies count interleaved frames of channels channels in place.
    void apply(float* frames, size_t count, int channels);

private:
    float gain_;
    float start_;
    float target_;
    size_t length_ = 0; // frames of the current ramp
    size_t left_ = 0;   // frames of it still to go
};

} // namespace dsp
