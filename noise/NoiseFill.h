// SPDX-License-Identifier: MIT
#pragma once
// The noise generator's arithmetic, apart from its stream: the linear congruential
// generator, its jump-ahead tables, and the fills that write white, pink and brown
// samples into memory. Nothing here knows of queues, colour changes or the platform:
// a fill reads and advances a FillState and writes frames samples, and nothing else.
//
// Ownership: a FillState does not own the pink rows; they belong to whoever made the
// state (the generator's own rows, or a test's array). Threading: none; a fill runs
// on the caller's thread and touches only the state and memory it is given. A fill
// never allocates.
//
// fillWhite and fillPink take the vector paths (NoiseFillAvx2.cpp) when the
// processor reports AVX2 and the plain loops otherwise; both give the same bits.
// The Plain variants never take the vector paths, so the two can be compared.
#include <algorithm>
#include <bit>
#include <cstdint>

namespace noise {

// ---- the random number generator ----------------------------------------------

constexpr uint32_t kLcgMultiplier = 196314165u;
constexpr uint32_t kLcgIncrement = 907633515u;

constexpr uint32_t lcgNext(uint32_t s)
{
    return s * kLcgMultiplier + kLcgIncrement;
}

// The two's complement reading of a state, as every fill uses it.
constexpr int32_t asSigned(uint32_t s)
{
    return static_cast<int32_t>(s);
}

// The generator advanced by a number of steps at once: state(i + steps) = a * state(i) + c.
struct Jump {
    uint32_t a, c;
};

constexpr Jump jumpAhead(uint32_t steps)
{
    uint32_t a = 1, c = 0;
    for (uint32_t i = 0; i < steps; ++i) {
        a *= kLcgMultiplier;
        c = c * kLcgMultiplier + kLcgIncrement;
    }
    return {a, c};
}

// ---- what a fill reads and advances ---------------------------------------------

constexpr int32_t kMaxPinkRows = 32;

struct FillState {
    uint32_t random = 0;           // the generator's state; a fill ends on the last one it drew
    int32_t* pinkRows = nullptr;   // kMaxPinkRows entries, of which the mask's width are used
    // Kept in 64 bits: with five rows and the extra value the exact sum exceeds the
    // 32-bit range, and a wrapped sum would be heard as loud clicks.
    int64_t pinkRunningSum = 0;
    int32_t pinkIndex = 0;
    int32_t pinkIndexMask = 0;
    float pinkScalar = 0.0f;
    // Carried from one fill to the next: restarting it at every buffer would put a
    // step at each buffer boundary, heard as a buzz at the buffer rate.
    double brownAccumulator = 0.0;
};

// Sets the pink generator up for that many rows (clamped to 0..kMaxPinkRows): index
// 0, mask and scalar for the count, the used rows and the running sum cleared.
void resetPink(FillState& state, int32_t rows);

void fillWhite(FillState& state, float* out, uint32_t frames, float gain);
void fillPink(FillState& state, float* out, uint32_t frames, float gain);
void fillBrown(FillState& state, float* out, uint32_t frames, float gain);
void fillWhitePlain(FillState& state, float* out, uint32_t frames, float gain);
void fillPinkPlain(FillState& state, float* out, uint32_t frames, float gain);

// True when fillWhite and fillPink take their vector paths on this processor.
bool haveVectorFills();

// ---- jump-ahead tables of the vector paths --------------------------------------
//
// Five-row pink repeats its update pattern every 32 samples (index 1 .. 31, then
// 0): sample t draws its row value at step 2t + 1 from the period's start and its
// extra value at step 2t + 2 (the last sample, at index 0, draws no row and takes
// its extra value at step 63). Every value a sample needs is therefore a state a
// known number of steps ahead, and a state k steps ahead is a_k x s + c_k, so a
// whole period can be computed side by side from its start state. Rows 2 to 4
// change only every fourth sample, so their values are tabled once for each of the
// period's eight stretches. White takes 32 samples at a time the same way.

constexpr uint32_t kPinkRows = 5;
constexpr uint32_t kPeriod = 32;
constexpr uint32_t kPeriodSteps = 63;
constexpr uint32_t kStretches = 8; // of rows 2 to 4 being constant
enum PinkDraw { kExtra, kRow0, kRow1, kRow2, kRow3, kRow4, kDraws };

// Steps from the period's start of the draw whose value `which` has at sample t,
// 0 for a row that has not been redrawn yet by then.
constexpr uint32_t pinkStep(int which, uint32_t t)
{
    if (which == kExtra)
        return t + 1 < kPeriod ? 2 * t + 2 : kPeriodSteps;
    const int row = which - kRow0;
    for (uint32_t u = t + 1; u-- > 0;)
        if (u + 1 < kPeriod && std::countr_zero(u + 1) == row)
            return 2 * u + 1;
    return 0;
}

// The stretch sample t lies in: rows 2 to 4 change at samples 3, 7, ... 27.
constexpr uint32_t pinkStretch(uint32_t t)
{
    return std::min((t + 1) / 4, kStretches - 1);
}

struct PinkLanes {
    // Per lane: the jump-ahead multiplier and increment (both 0 where the row keeps
    // its incoming value), and an all-ones mask there.
    alignas(32) uint32_t a[kPeriod];
    alignas(32) uint32_t c[kPeriod];
    alignas(32) int32_t keep[kPeriod];
};

struct PinkTables {
    PinkLanes perSample[3];  // the extra value, row 0 and row 1 at each sample
    PinkLanes perStretch[3]; // rows 2, 3 and 4 at the start of each stretch
    alignas(32) int32_t stretch[kPeriod];
    // The step of each row's last draw in a period, and the jump over a whole period.
    Jump last[kPinkRows];
    Jump period;
};

constexpr void setLane(PinkLanes& lanes, uint32_t lane, uint32_t step)
{
    const Jump j = step ? jumpAhead(step) : Jump{0, 0};
    lanes.a[lane] = j.a;
    lanes.c[lane] = j.c;
    lanes.keep[lane] = step ? 0 : -1;
}

constexpr PinkTables makePinkTables()
{
    PinkTables t{};
    for (int d = 0; d < 3; ++d)
        for (uint32_t lane = 0; lane < kPeriod; ++lane) {
            setLane(t.perSample[d], lane, pinkStep(kExtra + d, lane));
            setLane(t.perStretch[d], lane, lane < kStretches ? pinkStep(kRow2 + d, lane == 0 ? 0 : 4 * lane - 1) : 0);
        }
    for (uint32_t lane = 0; lane < kPeriod; ++lane)
        t.stretch[lane] = static_cast<int32_t>(pinkStretch(lane));
    for (uint32_t k = 0; k < kPinkRows; ++k)
        t.last[k] = jumpAhead(pinkStep(static_cast<int>(kRow0 + k), kPeriod - 1));
    t.period = jumpAhead(kPeriodSteps);
    return t;
}

inline constexpr PinkTables kPinkTables = makePinkTables();

// Sample i of a white block is the state i + 1 steps past the block's start.
struct WhiteTables {
    alignas(32) uint32_t a[kPeriod];
    alignas(32) uint32_t c[kPeriod];
    Jump block;
};

constexpr WhiteTables makeWhiteTables()
{
    WhiteTables t{};
    for (uint32_t lane = 0; lane < kPeriod; ++lane) {
        const Jump j = jumpAhead(lane + 1);
        t.a[lane] = j.a;
        t.c[lane] = j.c;
    }
    t.block = jumpAhead(kPeriod);
    return t;
}

inline constexpr WhiteTables kWhiteTables = makeWhiteTables();

// ---- the vector paths (NoiseFillAvx2.cpp, built for AVX2) -------------------------
//
// Call only where haveVectorFills() is true. They advance `random` as the plain
// loops would and leave the rows as drawn last.
namespace avx2 {

// Whole white blocks of kPeriod samples.
void whiteBlocks(uint32_t& random, float* out, uint32_t blocks, float gain);
// Whole five-row pink periods from index 0, with rows in -2^29 .. 2^29 - 1. With
// oneMultiply, gain x (scalar x sum) is computed as (gain x scalar) x sum, which the
// caller has found to be exact.
void pinkPeriods(uint32_t& random, int32_t* rows, float* out, uint32_t periods, float gain, float scalar,
                 bool oneMultiply);

} // namespace avx2

} // namespace noise
