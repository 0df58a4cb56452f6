// SPDX-License-Identifier: MIT
#include "noise/NoiseFill.h"

#include <cmath>

namespace noise {

namespace {

constexpr float kTwoToMinus31 = 4.656612873077393e-10f; // 2^-31, exact

// The generator's states a block at a time. Producing a block as kLanes independent
// chains (each kLanes steps apart) lets the compiler run them side by side in vector
// registers instead of waiting on one multiply-add chain.
constexpr uint32_t kLanes = 8;
constexpr Jump kLaneJump = jumpAhead(kLanes);
constexpr uint32_t kBlock = 256;

// Writes the kBlock states that follow s into out (out[0] is one step after s).
inline void lcgBlock(uint32_t s, uint32_t* __restrict out)
{
    for (uint32_t i = 0; i < kLanes; ++i)
        out[i] = s = lcgNext(s);
    for (uint32_t i = kLanes; i < kBlock; ++i)
        out[i] = out[i - kLanes] * kLaneJump.a + kLaneJump.c;
}

// The pink samples of one block of states; returns how many states it consumed.
// Row 0 (every odd index) lives in a register, the other rows in memory. With a
// scale that is a power of two, gain x (scale x sum) is exactly (gain x scale) x
// sum, which saves a multiply per sample without changing a bit of the result.
template <bool kOneMultiply>
uint32_t pinkBlock(const uint32_t* __restrict states, float* __restrict out, uint32_t n, uint32_t mask,
                   uint32_t& index, int64_t& runningSum, int32_t* __restrict rows, float gain, float scalar)
{
    const float factor = gain * scalar;
    uint32_t used = 0;
    uint32_t idx = index;
    int64_t rowSum = runningSum;
    int32_t row0 = rows[0];
    for (uint32_t i = 0; i < n; ++i) {
        idx = (idx + 1) & mask;
        if (idx & 1u) {
            const int32_t r = asSigned(states[used++]) >> 2;
            rowSum += static_cast<int64_t>(r) - row0;
            row0 = r;
        } else if (idx != 0) {
            const int k = std::countr_zero(idx);
            const int32_t r = asSigned(states[used++]) >> 2;
            rowSum += static_cast<int64_t>(r) - rows[k];
            rows[k] = r;
        }
        const float sum = static_cast<float>(rowSum + (asSigned(states[used++]) >> 2));
        out[i] = kOneMultiply ? factor * sum : gain * (scalar * sum);
    }
    rows[0] = row0;
    index = idx;
    runningSum = rowSum;
    return used;
}

bool scaleIsExact(float gain, float scalar)
{
    int exponent = 0;
    if (!std::isfinite(scalar) || std::frexp(scalar, &exponent) != (scalar < 0 ? -0.5f : 0.5f))
        return false;
    const float factor = gain * scalar;
    return std::isnormal(factor) && factor / scalar == gain;
}

// Rows that the vector path can take over: each inside the range a draw gives, and
// the running sum equal to their sum (it always is, unless set from outside).
bool pinkRowsInRange(const int32_t* rows, int64_t runningSum)
{
    int64_t sum = 0;
    for (uint32_t k = 0; k < kPinkRows; ++k) {
        if (rows[k] < -(1 << 29) || rows[k] >= (1 << 29))
            return false;
        sum += rows[k];
    }
    return sum == runningSum;
}

// Asked at each fill, which costs a load.
bool cpuHasAvx2()
{
#ifdef NOISEBED_AVX2_FILLS
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void white(FillState& st, float* out, uint32_t frames, float gain, bool vector)
{
    uint32_t state = st.random;
    uint32_t done = 0;
#ifdef NOISEBED_AVX2_FILLS
    if (vector) {
        const uint32_t blocks = frames / kPeriod;
        avx2::whiteBlocks(state, out, blocks, gain);
        done = blocks * kPeriod;
    }
#else
    (void)vector;
#endif
    alignas(32) uint32_t states[kBlock];
    while (done < frames) {
        lcgBlock(state, states);
        const uint32_t n = std::min(kBlock, frames - done);
        for (uint32_t i = 0; i < n; ++i)
            out[done + i] = gain * (static_cast<float>(asSigned(states[i])) * kTwoToMinus31);
        state = states[n - 1];
        done += n;
    }
    st.random = state;
}

void pink(FillState& st, float* out, uint32_t frames, float gain, bool vector)
{
    // States are made a block ahead and consumed one or two per sample (a row draw
    // unless the index comes back to 0, then the extra value); the state ends on the
    // last one consumed, so the sequence is the same as drawing one by one.
    uint32_t state = st.random;
    int32_t* const rows = st.pinkRows;
    const float scalar = st.pinkScalar;
    const uint32_t mask = static_cast<uint32_t>(st.pinkIndexMask);
    uint32_t index = static_cast<uint32_t>(st.pinkIndex);
    int64_t runningSum = st.pinkRunningSum;
    const bool oneMultiply = scaleIsExact(gain, scalar);
    // Whole periods go through the vector path when the processor has it; the samples
    // up to the first period start and after the last whole period take the plain one.
    const bool periodic = vector && mask == kPeriod - 1 && pinkRowsInRange(rows, runningSum);

    alignas(32) uint32_t states[kBlock];
    uint32_t done = 0;
    while (done < frames) {
        uint32_t n = std::min(kBlock / 2, frames - done);
#ifdef NOISEBED_AVX2_FILLS
        if (periodic) {
            const uint32_t periods = index == 0 ? (frames - done) / kPeriod : 0;
            if (periods > 0) {
                avx2::pinkPeriods(state, rows, out + done, periods, gain, scalar, oneMultiply);
                runningSum = int64_t{rows[0]} + rows[1] + rows[2] + rows[3] + rows[4];
                done += periods * kPeriod;
                continue;
            }
            if (index != 0)
                n = std::min(n, kPeriod - index);
        }
#else
        (void)periodic;
#endif
        lcgBlock(state, states);
        // Two draws at most per sample.
        const uint32_t used = oneMultiply
                                  ? pinkBlock<true>(states, out + done, n, mask, index, runningSum, rows, gain, scalar)
                                  : pinkBlock<false>(states, out + done, n, mask, index, runningSum, rows, gain, scalar);
        state = states[used - 1];
        done += n;
    }

    st.random = state;
    st.pinkIndex = static_cast<int32_t>(index);
    st.pinkRunningSum = runningSum;
}

} // namespace

void resetPink(FillState& state, int32_t rows)
{
    // The rows array holds kMaxPinkRows entries; a larger count would write past it.
    const int32_t n = std::clamp<int32_t>(rows, 0, kMaxPinkRows);
    state.pinkIndex = 0;
    state.pinkIndexMask = static_cast<int32_t>(n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u);
    // The divisor is (n + 1) * 2^29 taken modulo 2^32 (for 5 rows: -2^30, so the pink
    // value comes out with its sign turned over, which noise does not mind). Where the
    // wrap gives 0 (7, 15, 23 and 31 rows) the unwrapped divisor is used instead of
    // dividing by zero.
    const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(n + 1) << 29);
    const float divisor = wrapped != 0 ? static_cast<float>(wrapped) : static_cast<float>(n + 1) * 536870912.0f;
    state.pinkScalar = 1.0f / divisor;
    for (int32_t i = 0; i < n; ++i)
        state.pinkRows[i] = 0;
    state.pinkRunningSum = 0;
}

bool haveVectorFills()
{
    return cpuHasAvx2();
}

void fillWhite(FillState& state, float* out, uint32_t frames, float gain)
{
    white(state, out, frames, gain, cpuHasAvx2());
}

void fillWhitePlain(FillState& state, float* out, uint32_t frames, float gain)
{
    white(state, out, frames, gain, false);
}

void fillPink(FillState& state, float* out, uint32_t frames, float gain)
{
    pink(state, out, frames, gain, cpuHasAvx2());
}

void fillPinkPlain(FillState& state, float* out, uint32_t frames, float gain)
{
    pink(state, out, frames, gain, false);
}

void fillBrown(FillState& st, float* out, uint32_t frames, float gain)
{
    uint32_t state = st.random;
    double acc = st.brownAccumulator;
    const double g = gain;
    for (uint32_t i = 0; i < frames; ++i) {
        state = lcgNext(state);
        const double w = static_cast<double>(asSigned(state)) * 4.656612873077393e-10;
        acc = acc + w;
        acc = acc + acc * -0.03125;
        out[i] = static_cast<float>(g * (static_cast<double>(static_cast<float>(acc)) * 0.0625));
    }
    st.brownAccumulator = acc;
    st.random = state;
}

} // namespace noise
