// SPDX-License-Identifier: MIT
#pragma once
// A stand-in for the main sound at balance 0.5, for the rooms: the noise bed
// switching between white and pink at random moments, and over it short
// "samples" one after another (bell-like notes, a chirp, a breath of shaped
// noise) with short pauses between. Mono, deterministic for a seed.
#include <cstdint>
#include <vector>

namespace room {

std::vector<float> makeMainSound(double seconds, int rate, uint32_t seed = 3, double noiseDb = -30.0,
                                 double samplesDb = -16.0);

} // namespace room
