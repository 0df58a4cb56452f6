// SPDX-License-Identifier: MIT
#include "room/MainSound.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace room {

std::vector<float> makeMainSound(double seconds, int rate, uint32_t seed, double noiseDb, double samplesDb)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The length is truncated to whole samples; the bed fills the buffer and the samples are added
    // on top.
    std::vector<float> x(size_t(seconds * rate), 0.0f);
    // The bed: white or pink (Paul Kellet's filter), switching every 0.2-3 s.
    const double noise = std::pow(10.0, noiseDb / 20.0);
    double b0 = 0, b1 = 0, b2 = 0;
    bool pink = true;
    size_t nextSwitch = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // At each switch point, pink is chosen with probability 0.6, and the next switch falls 0.2
        // to 3.0 s later.
        if (i >= nextSwitch) {
            pink = u(rng) < 0.6;
            nextSwitch = i + size_t((0.2 + 2.8 * u(rng)) * rate);
        }
        const double w = g(rng);
        // The filter advances on every sample, even while white plays, so a switch back to pink
        // starts from a settled filter.
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        const double p = (b0 + b1 + b2 + w * 0.1848) * 0.25;
        x[i] = float(noise * (pink ? p : w));
    }
    // The samples: 1-4 s each, 0.3-2 s apart.
    const double level = std::pow(10.0, samplesDb / 20.0) * std::sqrt(2.0);
    // The first sample starts at 0.5 s; level is the samplesDb value times √2, the peak of a sine
    // whose RMS is that value.
    size_t at = size_t(0.5 * rate);
    int kind = 0;
    while (at < x.size()) {
        const double length = 1.0 + 3.0 * u(rng);
        // The pitch spans three octaves above 180 Hz, up to 1440 Hz.
        const double f = 180.0 * std::pow(2.0, 3.0 * u(rng));
        // A sample that would run past the buffer's end is cut short.
        const size_t n = std::min(x.size() - at, size_t(length * rate));
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            // 20 ms fade-in and 50 ms fade-out; a sample cut at the end never reaches its
            // fade-out.
            const double fade = std::min({1.0, t / 0.02, (length - t) / 0.05});
            double v = 0;
            // The kinds come in turn: bell, chirp, breath, then bell again.
            switch (kind % 3) {
            case 0: // a bell-like note with overtones, decaying
                v = std::exp(-t / (0.4 * length)) * (std::sin(2 * M_PI * f * t) + 0.5 * std::sin(2 * M_PI * 2.76 * f * t) +
                                                     0.25 * std::sin(2 * M_PI * 5.4 * f * t));
                break;
            case 1: // a slow chirp
                v = std::sin(2 * M_PI * f * t * (1.0 + 0.25 * t));
                break;
            default: // a breath of band-limited noise
                v = 0.8 * g(rng) * std::sin(M_PI * t / length);
                break;
            }
            x[at + i] += float(level * fade * v);
        }
        ++kind;
        // The next sample starts 1 to 7 s after this one ends.
        at += n + size_t((1.0 + 6.0 * u(rng)) * rate);
    }
    return x;
}

} // namespace room
