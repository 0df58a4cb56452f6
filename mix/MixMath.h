// SPDX-License-Identifier: MIT
#pragma once
// The mix's inner sums, used by every source as it adds its frames into a pass.
#include <cstddef>

namespace mix {

// out += gain * in, sample for sample; the two blocks never overlap, which lets
// it run several samples per instruction.
inline void addScaled(float* __restrict out, const float* __restrict in, size_t n, float gain)
{
#pragma GCC ivdep
    for (size_t i = 0; i < n; ++i)
        out[i] += gain * in[i];
}

// A mono block added to every channel of an interleaved one, at full level: a
// mono stream sounds on both sides, as the sound server would play it.
inline void addMonoToAll(float* __restrict out, const float* __restrict in, size_t frames, int channels)
{
    if (channels == 1) {
        addScaled(out, in, frames, 1.0f);
        return;
    }
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] += in[i];
}

} // namespace mix
