// SPDX-License-Identifier: MIT
// The vector paths of the white and pink fills. This file alone is built for AVX2
// (see CMakeLists.txt) inside a build for the plain x86-64 baseline; NoiseFill.cpp
// calls into it only when the processor reports AVX2. Everything it runs is defined
// here in an unnamed namespace: an inline function shared with other files and
// compiled here could be picked by the linker for them too, and would then fault on
// a processor without AVX2.
//
// Exactness: the pink rows lie in -2^29 .. 2^29 - 1, so rows 1 to 4 add up in 32
// bits without wrapping, and so do row 0 and the extra value. Their exact 33-bit
// total is split into a multiple of 256 below 2^32 (exact in float) and a rest in
// 0 .. 256 (exact too); adding the two in float rounds the exact total once, as
// converting the 64-bit sum does. The multiplies are the same single-precision ones
// in the same order as in the plain loops, so both give the same bits.
#include "noise/NoiseFill.h"

#include <immintrin.h>

namespace noise::avx2 {

namespace {

constexpr float kTwoToMinus31 = 4.656612873077393e-10f; // 2^-31, exact

__m256i load8(const void* p)
{
    return _mm256_load_si256(static_cast<const __m256i*>(p));
}

// Lanes g .. g + 7 of a draw for the period starting at state s (in every lane),
// with the incoming value (in every lane of old) where the row has not been redrawn.
__m256i pinkDraws(const PinkLanes& lanes, uint32_t g, __m256i s)
{
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(load8(&lanes.a[g]), s), load8(&lanes.c[g])), 2);
}

__m256i pinkHeld(const PinkLanes& lanes, uint32_t g, __m256i s, int32_t old)
{
    return _mm256_add_epi32(pinkDraws(lanes, g, s), _mm256_and_si256(load8(&lanes.keep[g]), _mm256_set1_epi32(old)));
}

int32_t drawAt(const Jump& j, uint32_t s)
{
    return static_cast<int32_t>(s * j.a + j.c) >> 2;
}

// float(a + b) for a and b whose exact sum may leave the 32-bit range (see above).
__m256 exactSumToFloat(__m256i a, __m256i b)
{
    const __m256i half = _mm256_add_epi32(_mm256_srai_epi32(a, 1), _mm256_srai_epi32(b, 1));
    const __m256i high = _mm256_and_si256(half, _mm256_set1_epi32(-128)); // total's top part / 2
    const __m256i rest = _mm256_sub_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(high, high));
    const __m256 top = _mm256_cvtepi32_ps(high);
    return _mm256_add_ps(_mm256_add_ps(top, top), _mm256_cvtepi32_ps(rest));
}

// Each sample's sum is rebuilt from the row values that hold at it (rows not yet
// redrawn in this period keep the value they came in with), which equals the
// running sum whenever that is the sum of the rows, as the caller has checked.
template <bool kOneMultiply>
void periods(uint32_t& state, int32_t* __restrict rows, float* __restrict out, uint32_t count, float gain,
             float scalar)
{
    const PinkTables& tables = kPinkTables;
    const __m256 factor = _mm256_set1_ps(gain * scalar);
    const __m256 vgain = _mm256_set1_ps(gain);
    const __m256 vscalar = _mm256_set1_ps(scalar);
    uint32_t s = state;
    int32_t row[kPinkRows];
    for (uint32_t k = 0; k < kPinkRows; ++k)
        row[k] = rows[k];

    for (uint32_t p = 0; p < count; ++p, out += kPeriod) {
        const __m256i vs = _mm256_set1_epi32(static_cast<int32_t>(s));
        const PinkLanes* const stretches = tables.perStretch;
        const __m256i high = _mm256_add_epi32(
            _mm256_add_epi32(pinkHeld(stretches[0], 0, vs, row[2]), pinkHeld(stretches[1], 0, vs, row[3])),
            pinkHeld(stretches[2], 0, vs, row[4]));
        for (uint32_t g = 0; g < kPeriod; g += 8) {
            const __m256i four = _mm256_add_epi32(pinkHeld(tables.perSample[2], g, vs, row[1]),
                                                  _mm256_permutevar8x32_epi32(high, load8(&tables.stretch[g])));
            const __m256i two =
                _mm256_add_epi32(pinkDraws(tables.perSample[0], g, vs), pinkDraws(tables.perSample[1], g, vs));
            const __m256 sum = exactSumToFloat(four, two);
            const __m256 sample =
                kOneMultiply ? _mm256_mul_ps(factor, sum) : _mm256_mul_ps(vgain, _mm256_mul_ps(vscalar, sum));
            _mm256_storeu_ps(out + g, sample);
        }
        for (uint32_t k = 0; k < kPinkRows; ++k)
            row[k] = drawAt(tables.last[k], s);
        s = s * tables.period.a + tables.period.c;
    }

    for (uint32_t k = 0; k < kPinkRows; ++k)
        rows[k] = row[k];
    state = s;
}

} // namespace

void whiteBlocks(uint32_t& random, float* __restrict out, uint32_t blocks, float gain)
{
    const WhiteTables& tables = kWhiteTables;
    const __m256 vgain = _mm256_set1_ps(gain);
    const __m256 scale = _mm256_set1_ps(kTwoToMinus31);
    uint32_t s = random;
    for (uint32_t b = 0; b < blocks; ++b, out += kPeriod) {
        const __m256i vs = _mm256_set1_epi32(static_cast<int32_t>(s));
        for (uint32_t g = 0; g < kPeriod; g += 8) {
            const __m256i st = _mm256_add_epi32(_mm256_mullo_epi32(load8(&tables.a[g]), vs), load8(&tables.c[g]));
            _mm256_storeu_ps(out + g, _mm256_mul_ps(vgain, _mm256_mul_ps(_mm256_cvtepi32_ps(st), scale)));
        }
        s = s * tables.block.a + tables.block.c;
    }
    random = s;
}

void pinkPeriods(uint32_t& random, int32_t* rows, float* out, uint32_t count, float gain, float scalar,
                 bool oneMultiply)
{
    if (oneMultiply)
        periods<true>(random, rows, out, count, gain, scalar);
    else
        periods<false>(random, rows, out, count, gain, scalar);
}

} // namespace noise::avx2
