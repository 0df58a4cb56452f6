// SPDX-License-Identifier: MIT
#pragma once
// The random source a seeded command (`render --seed`, `play --seed`) installs in
// place of the system's: splitmix64, a small, well-mixed generator whose output
// is the same on every machine, so a seed gives the same sound everywhere.
#include <cstdint>

struct SeededRandom {
    uint64_t state;
    uint32_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
};
