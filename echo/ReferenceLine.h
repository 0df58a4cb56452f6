// SPDX-License-Identifier: MIT
#pragma once
// ReferenceLine: the last seconds of what was played, kept by their frame
// positions, read back at any fractional position and any step. Reading at a
// step other than one both resamples (the played rate to the microphone's) and
// follows a drift between the two clocks, so the canceller sees the echo path
// as if it stood still. A windowed-sinc kernel, widened when the step
// decimates, keeps the read accurate to about -70 dB. Frames never pushed
// (a gap, or further back than the line holds) read as silence.
// Single-threaded; push() and read() allocate nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace echo {

class ReferenceLine {
public:
    // capacity: how many frames of the played sound are kept.
    explicit ReferenceLine(size_t capacity);

    // Frames from position on (mono); a jump forward leaves silence between,
    // a position already held overwrites it.
    void push(const float* frames, size_t count, int64_t position);
    // count values starting at fractional position `start`, each `step` apart.
    void read(double start, double step, float* out, size_t count) const;
    // One past the newest frame pushed.
    int64_t end() const { return end_; }
    size_t capacity() const { return ring_.size(); }
    // The newest position whose frame was not silent, or a very negative number.
    int64_t lastSound() const { return lastSound_; }
    void clear();

    static constexpr int kHalfTaps = 16;

private:
    float at(int64_t position) const;

    std::vector<float> ring_;
    int64_t end_ = 0;
    int64_t lastSound_;
    std::vector<float> kernel_; // the kernel sampled kResolution times per tap
};

} // namespace echo
