// SPDX-License-Identifier: MIT
#pragma once
// Test helper: how much of one frequency a take holds, so a test can tell which
// tone went into which take. Reads the left channel of 8000 Hz stereo frames.
#include <cmath>
#include <cstddef>
#include <vector>

namespace testsupport {

// The power of freq (Hz) over frames first..last of 16-bit stereo at 8000 Hz.
inline double tonePower(const std::vector<short>& stereo, double freq, size_t first, size_t last)
{
    double re = 0, im = 0;
    for (size_t i = first; i < last && 2 * i < stereo.size(); ++i) {
        const double x = stereo[2 * i] / 32768.0;
        re += x * std::cos(2 * M_PI * freq * double(i) / 8000.0);
        im += x * std::sin(2 * M_PI * freq * double(i) / 8000.0);
    }
    const double n = double(last - first);
    return (re * re + im * im) / (n * n);
}

} // namespace testsupport
