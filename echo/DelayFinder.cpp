// SPDX-License-Identifier: MIT
#include "echo/DelayFinder.h"

#include <algorithm>
#include <cmath>

namespace echo {

// The transform size is the smallest power of two of at least micSamples + span, so no shift tried
// in find() wraps around the circular correlation.
DelayFinder::DelayFinder(size_t micSamples, size_t span)
    : mic_(micSamples), span_(span), fft_(Fft::sizeFor(micSamples + span)), a_(fft_.size()), b_(fft_.size())
{
}

DelayMatch DelayFinder::find(const float* mic, const float* reference, double maxDelay)
{
    const size_t n = fft_.size();
    // Zeroing both buffers pads each stretch, so bins past the samples copied in contribute
    // nothing to the correlation.
    std::fill(a_.begin(), a_.end(), std::complex<double>());
    std::fill(b_.begin(), b_.end(), std::complex<double>());
    for (size_t i = 0; i < mic_; ++i)
        a_[i] = mic[i];
    for (size_t i = 0; i < mic_ + span_; ++i)
        b_[i] = reference[i];
    fft_.transform(a_.data(), false);
    fft_.transform(b_.data(), false);
    double total = 0;
    for (size_t k = 0; k < n; ++k) {
        // Conjugating the microphone's spectrum correlates the reference shifted by s against it.
        // Dividing each bin by its magnitude keeps only the phase, and an empty bin stays zero. A
        // total of zero means nothing to match.
        const std::complex<double> c = std::conj(a_[k]) * b_[k];
        const double m = std::abs(c);
        total += m;
        a_[k] = m > 0 ? c / m : std::complex<double>();
    }
    DelayMatch match;
    if (!(total > 0))
        return match;
    // The inverse is unscaled, so every value is n times too large; strength is a ratio, so the
    // scale cancels.
    fft_.transform(a_.data(), true);
    // a_[s]: the reference shifted by s against the microphone; s = maxDelay - delay.
    size_t best = 0;
    double peak = -1.0;
    double sumSquares = 0;
    for (size_t s = 0; s < span_; ++s) {
        const double v = a_[s].real();
        sumSquares += v * v;
        if (v > peak) {
            peak = v;
            best = s;
        }
    }
    // Spread is the RMS over the tried shifts only, so strength compares the peak with them alone.
    const double spread = std::sqrt(sumSquares / double(span_));
    if (!(spread > 0) || peak <= 0)
        return match;
    double offset = 0;
    // A parabola through the peak and its neighbours gives a sub-sample offset, used only when the
    // peak is interior and curved downward. For example, l=0.5, peak=1, r=0.7 gives d=-0.8 and an
    // offset of 0.125 toward r.
    if (best > 0 && best + 1 < span_) {
        const double l = a_[best - 1].real();
        const double r = a_[best + 1].real();
        const double d = l - 2 * peak + r;
        if (d < 0)
            offset = std::clamp(0.5 * (l - r) / d, -0.5, 0.5);
    }
    match.found = true;
    // With maxDelay 100, best 40 and offset 0.125, the delay is 59.875 samples.
    match.delay = maxDelay - (double(best) + offset);
    match.strength = peak / spread;
    return match;
}

} // namespace echo
