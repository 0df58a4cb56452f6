// SPDX-License-Identifier: MIT
#pragma once
// DelayFinder: how long after the played sound the microphone hears it, from
// one stretch of each, by generalized cross-correlation with phase transform
// (GCC-PHAT): every frequency counts alike, so a loud hum or the room's colour
// does not pull the peak, and the direct sound stands out as one sharp peak.
// The transform size is fixed at construction; find() allocates nothing.
#include "echo/Fft.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace echo {

struct DelayMatch {
    bool found = false;
    double delay = 0;    // in samples: the microphone hears reference sample n at n + delay
    double strength = 0; // the peak against the correlation's spread; above ~10 is a clear match
};

class DelayFinder {
public:
    // micSamples: the stretch of microphone compared; span: how many delays are tried.
    DelayFinder(size_t micSamples, size_t span);

    // mic: micSamples samples starting at microphone sample m0. reference:
    // micSamples + span samples of what was played, starting at reference
    // sample m0 - maxDelay. Tries every delay in (maxDelay - span, maxDelay].
    DelayMatch find(const float* mic, const float* reference, double maxDelay);

    size_t micSamples() const { return mic_; }
    size_t span() const { return span_; }

private:
    size_t mic_;
    size_t span_;
    Fft fft_;
    std::vector<std::complex<double>> a_, b_;
};

} // namespace echo
