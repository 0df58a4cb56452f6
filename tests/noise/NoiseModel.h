// SPDX-License-Identifier: MIT
#pragma once
// The noise synthesis written one draw at a time, straight from its formulas: what
// the fills and the generator are checked against, sample by sample.
#include <bit>
#include <cstdint>

namespace noisetest {

inline uint32_t lcg(uint32_t s)
{
    return s * 196314165u + 907633515u;
}

inline int32_t signedOf(uint32_t s)
{
    return static_cast<int32_t>(s);
}

// The gain a fill is given for a volume.
inline float gainFor(double volume)
{
    return static_cast<float>(volume * 0.33);
}

// Five rows unless set otherwise, as the generator starts.
struct Model {
    uint32_t state = 0;
    int32_t rows[32] = {};
    int64_t sum = 0;
    uint32_t index = 0;
    uint32_t mask = 31;
    float scalar = -1.0f / 1073741824.0f;
    double acc = 0.0;

    uint32_t next() { return state = lcg(state); }

    float white(float gain) { return gain * (static_cast<float>(signedOf(next())) * 0x1p-31f); }
    float pink(float gain)
    {
        index = (index + 1) & mask;
        if (index != 0) {
            const int k = std::countr_zero(index);
            sum -= rows[k];
            const int32_t r = signedOf(next()) >> 2;
            sum += r;
            rows[k] = r;
        }
        const int64_t s = sum + (signedOf(next()) >> 2);
        return gain * (scalar * static_cast<float>(s));
    }
    float brown(float gain)
    {
        const double w = signedOf(next()) * 0x1p-31;
        acc = acc + w;
        acc = acc + acc * (-0.03125);
        return static_cast<float>(static_cast<double>(gain) * (static_cast<double>(static_cast<float>(acc)) * 0.0625));
    }
    float sample(int type, float gain) { return type == 1 ? white(gain) : type == 2 ? pink(gain) : brown(gain); }
};

} // namespace noisetest
