// SPDX-License-Identifier: MIT
#pragma once
// Limiter: the master limiter at the end of MasterMix, live and in renders alike.
// While the mix stays below the threshold (-1 dBFS) its gain is exactly 1.0 and
// the frames leave untouched, bit for bit, only delayed by the look-ahead. Above
// it the gain follows a soft knee that never lets a peak reach the ceiling
// (-0.1 dBFS): the gain is lowered over the look-ahead before a peak arrives,
// held while peaks continue, and released smoothly back to exactly 1.0.
//
// How: each frame's required gain (from its largest channel) goes through a
// running minimum over the look-ahead window, a release envelope that can only
// rise slowly, and a moving average over the same window. The average of values
// that are each at most the smallest requirement in their window is at most the
// requirement of the frame being output, so no ceiling is ever passed; the
// average also turns every change of gain into a ramp, without a click.
// Channels share one gain, so the stereo image does not move.
//
// Frames that are not finite (NaN, infinity) leave as silence.
//
// The quick path: while nothing is being limited, a stretch of frames under
// the threshold is found by a scan that tests many samples per instruction and
// leaves by one move of the block through the delay line - the same bits as
// frame by frame, at a fraction of the cost (most of a night is under the knee).
//
// Ownership and threading: a plain value object. The constructor allocates every
// buffer; process() never allocates, locks or blocks, and is deterministic: the
// same frames give the same bits, whatever the block sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mix {

class Limiter {
public:
    static constexpr double kThresholdDb = -1.0;
    static constexpr double kCeilingDb = -0.1;
    static constexpr double kDefaultLookAheadMs = 3.0;
    static constexpr double kDefaultReleaseMs = 80.0;

    Limiter(int channels, int sampleRate, double lookAheadMs = kDefaultLookAheadMs,
            double releaseMs = kDefaultReleaseMs);

    // Limits count interleaved frames in place. What comes out is the input of
    // latencyFrames() frames earlier (silence at first); to get the last frames
    // of a stream out, process that many frames of silence after it.
    void process(float* frames, size_t count);
    // Back to the state after construction: silent delay line, gain 1.0.
    void reset();

    int channels() const { return channels_; }
    int latencyFrames() const { return lookAhead_; }
    // The gain applied to the last frame that came out.
    float gain() const { return lastGain_; }

    // The linear threshold and ceiling (10^(dB/20)) as floats.
    static float threshold();
    static float ceiling();

private:
    float requiredGain(float peak) const;
    void processFrame(float* frame);
    bool quiet() const { return belowOne_ == 0 && minCount_ == 0 && envelope_ == 1.0; }
    // How many of frames (from samples) are finite and at most the threshold,
    // in whole chunks from the start.
    size_t quietRun(const float* samples, size_t frames) const;
    // The quiet path: frames only go through the delay line.
    void passThrough(float* frames, size_t count);
    // Quiet frames while the gain comes back up after a limited stretch; stops
    // once it is back to 1.0 and returns how many frames it took.
    size_t releaseRun(float* frames, size_t count);

    int channels_;
    float threshold_;
    float ceiling_;
    int lookAhead_;       // frames of delay, L
    int window_;          // L + 1: the frames a gain decision looks at
    double invWindow_;
    double releaseCoef_;  // per-frame weight of the envelope's old value while it rises

    std::vector<float> delay_; // L frames, interleaved, as a ring
    std::vector<float> spare_; // L frames: the next delay line while a run passes through
    size_t delayPos_ = 0;

    // Running minimum of the required gains over the window: a ring of
    // (frame number, gain) pairs with increasing gains.
    std::vector<unsigned long long> minFrame_;
    std::vector<float> minGain_;
    size_t minHead_ = 0;
    size_t minCount_ = 0;

    // Moving average of the envelope over the window.
    std::vector<float> envRing_;
    size_t envPos_ = 0;
    double envSum_ = 0.0;
    int belowOne_ = 0; // envelope values below 1.0 in the ring

    double envelope_ = 1.0; // in double: in float its last steps towards 1.0 would round away
    float lastGain_ = 1.0f;
    unsigned long long frame_ = 0; // frames taken in so far
};

} // namespace mix
