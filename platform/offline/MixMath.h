// SPDX-License-Identifier: MIT
#pragma once
// The render's inner mixing loop, shared by the noise queue and the players.
#include <cstddef>

namespace platform::offline {

// out += gain * in; the two blocks never overlap, which lets it run several
// frames per instruction.
inline void addScaled(float* __restrict out, const float* __restrict in, size_t n, float gain)
{
#pragma GCC ivdep
    for (size_t i = 0; i < n; ++i)
        out[i] += gain * in[i];
}

} // namespace platform::offline
