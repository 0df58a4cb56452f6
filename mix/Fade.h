// SPDX-License-Identifier: MIT
#pragma once
// A fade-out of the master mix to silence, applied frame by frame.
//
// The gain falls along a straight line in decibels (what the ear hears as an
// even fade), from 0 dB down to kDepthDb below, lifted so that it lands on true
// silence exactly at the end: g(p) = (10^(-D p / 20) - 10^(-D / 20)) / (1 - 10^(-D / 20)).
// It never rises, never jumps, and holds silence once the fade is complete,
// so a stop that comes a little late still finds the mix silent.
//
// The master fade of MasterMix, the one mix of the live output and the render
// alike; a plain value object on the main thread. apply() neither allocates
// nor locks.
#include <cstdint>

namespace mix {

class Fade {
public:
    // How far the straight-line part falls before the lift to silence takes over.
    static constexpr double kDepthDb = 60.0;

    // The curve at progress p (0 at the fade's start, 1 at its end): 1 at or
    // before 0, 0 at or after 1, strictly decreasing in between.
    static double gainAt(double progress);

    // Begins a fade of lengthFrames frames at the next frame applied, from the
    // level the fade is at now (full level unless one is under way: a second
    // fade, a quicker stop during a long one, never makes it louder); a length
    // of 0 (or less) silences at once.
    void start(int64_t lengthFrames);
    // Back to full level, no fade.
    void reset();

    // Multiplies frames of interleaved samples (channels per frame) by the gain
    // and moves the fade on by that many frames. Untouched while no fade runs.
    void apply(float* interleaved, int64_t frames, int channels);
    // Moves the fade on without touching any sample (for a mix that had no
    // audio to give, so the fade keeps to the clock).
    void skip(int64_t frames);

    bool isFading() const { return fading_; }
    // The fade reached silence; the gain stays 0 until reset() or start().
    bool isComplete() const { return fading_ && position_ >= length_; }
    // The gain the next frame will get.
    double currentGain() const;

private:
    int64_t length_ = 0;
    int64_t position_ = 0;
    double from_ = 1.0; // the level the curve is scaled to
    bool fading_ = false;
};

} // namespace mix
