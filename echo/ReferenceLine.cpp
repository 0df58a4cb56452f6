// SPDX-License-Identifier: MIT
#include "echo/ReferenceLine.h"

#include "echo/KaiserSinc.h"

#include <algorithm>
#include <cmath>

namespace echo {

namespace {

// Kernel points per tap; values between points are interpolated linearly.
constexpr int kResolution = 256;
// Lies below any position push() can record.
constexpr int64_t kNothing = INT64_MIN / 4;

} // namespace

// The capacity is at least one so that the position modulo the size never divides by zero.
ReferenceLine::ReferenceLine(size_t capacity) : ring_(std::max<size_t>(capacity, 1), 0.0f), lastSound_(kNothing)
{
    // A Kaiser-windowed sinc (beta 8) over +-kHalfTaps, one extra point for interpolation.
    const int points = kHalfTaps * kResolution + 2;
    kernel_.resize(size_t(points));
    // 16 × 256 + 2 = 4098 points: index 4096 is the kernel's edge, and one more gives
    // interpolation a right neighbour.
    for (int i = 0; i < points; ++i)
        kernel_[size_t(i)] = float(kaiserSinc(double(i) / kResolution, kHalfTaps, 8.0));
}

void ReferenceLine::clear()
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    end_ = 0;
    lastSound_ = kNothing;
}

// Zeros cover at most one ring whatever the gap; negative positions are dropped; end_ never moves
// back, so an earlier push only overwrites.
void ReferenceLine::push(const float* frames, size_t count, int64_t position)
{
    const auto size = int64_t(ring_.size());
    // Silence over a gap (at most the whole ring).
    for (int64_t p = std::max(end_, position - size); p < position; ++p)
        ring_[size_t(p % size)] = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const int64_t p = position + int64_t(i);
        if (p < 0)
            continue;
        ring_[size_t(p % size)] = frames[i];
        if (frames[i] != 0.0f)
            lastSound_ = std::max(lastSound_, p);
    }
    end_ = std::max(end_, position + int64_t(count));
}

float ReferenceLine::at(int64_t position) const
{
    const auto size = int64_t(ring_.size());
    // Anything outside [end_ − size, end_) or below zero reads as silence.
    if (position < 0 || position >= end_ || position < end_ - size)
        return 0.0f;
    return ring_[size_t(position % size)];
}

// Decimating by 3 gives scale 1/3 and a reach of 48 input frames each side. Silent frames are
// skipped, saving work on silence, and the sum times scale keeps the gain near one.
void ReferenceLine::read(double start, double step, float* out, size_t count) const
{
    // Decimating: the kernel widens by the step so nothing folds back.
    const double scale = step > 1.0 ? 1.0 / step : 1.0;
    const double reach = kHalfTaps / scale;
    for (size_t i = 0; i < count; ++i) {
        const double p = start + step * double(i);
        const auto first = int64_t(std::ceil(p - reach));
        const auto last = int64_t(std::floor(p + reach));
        double sum = 0.0;
        for (int64_t k = first; k <= last; ++k) {
            const float v = at(k);
            if (v == 0.0f)
                continue;
            const double x = std::abs(double(k) - p) * scale * kResolution;
            const auto j = size_t(x);
            if (j + 1 >= kernel_.size())
                continue;
            const double f = x - double(j);
            sum += double(v) * (kernel_[j] + f * (kernel_[j + 1] - kernel_[j]));
        }
        out[i] = float(sum * scale);
    }
}

} // namespace echo
