// SPDX-License-Identifier: MIT
#pragma once
// A microphone's buffer of steady white noise for the tests that feed a fake
// input: every frame of the stereo 16-bit buffer gets the same sample on both
// channels, uniform in -level..level of full scale, from a xorshift state the
// caller keeps, so a test hears the same "room" on every run.
#include <cmath>
#include <cstdint>
#include <vector>

namespace testsupport {

inline void fillNoise(std::vector<int16_t>& stereo, uint64_t& state, double level)
{
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double x = (double(state >> 11) / double(1ULL << 53) * 2.0 - 1.0) * level;
        stereo[i] = stereo[i + 1] = int16_t(std::lround(x * 32767));
    }
}

} // namespace testsupport
