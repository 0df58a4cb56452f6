// SPDX-License-Identifier: MIT
// The fills on a state of their own: every colour checked sample by sample against
// the formulas (NoiseModel.h), the pink rows and running sum step by step and at
// their extremes, the vector paths against the plain loops, and the pink set-up.
#include "noise/NoiseFill.h"

#include "NoiseModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace noisetest;

namespace {

// A fill state over rows of its own, set up for five rows as the generator is.
struct Fill {
    explicit Fill(uint32_t seed, int32_t rowCount = 5)
    {
        state.pinkRows = rows;
        noise::resetPink(state, rowCount);
        state.random = seed;
    }
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;

    void run(int type, float* out, uint32_t frames, float gain)
    {
        switch (type) {
        case 1: noise::fillWhite(state, out, frames, gain); break;
        case 2: noise::fillPink(state, out, frames, gain); break;
        default: noise::fillBrown(state, out, frames, gain); break;
        }
    }

    int32_t rows[noise::kMaxPinkRows] = {};
    noise::FillState state;
};

// Sample memory with guard words behind it.
struct Out {
    explicit Out(uint32_t frames) : memory(frames + 8, kGuard) {}
    static constexpr float kGuard = 42.0f;
    float* data() { return memory.data(); }
    float at(size_t i) const { return memory[i]; }
    std::vector<float> memory;
};

TEST(NoiseFill, JumpAheadIsThatManySteps)
{
    for (uint32_t steps : {0u, 1u, 2u, 8u, 32u, 63u, 1000u}) {
        const noise::Jump j = noise::jumpAhead(steps);
        for (uint32_t s : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
            uint32_t stepped = s;
            for (uint32_t i = 0; i < steps; ++i)
                stepped = lcg(stepped);
            EXPECT_EQ(s * j.a + j.c, stepped) << steps << " steps from " << s;
        }
    }
}

// Every colour at several gains, over runs of lengths that split the fills' internal
// blocks and periods unevenly, against the one-draw-at-a-time model; the state must
// end exactly where the model's does.
TEST(NoiseFill, FillsMatchTheFormulasForEveryColourAndLength)
{
    const uint32_t lengths[] = {1, 31, 32, 33, 127, 128, 129, 255, 256, 257, 4096, 4097, 10000};
    const double volumes[] = {1.0, 0.33, -2.0};
    for (int type : {1, 2, 3}) {
        for (double volume : volumes) {
            Fill f(0xBEEFu << 3);
            Model m;
            m.state = f.state.random;
            for (uint32_t frames : lengths) {
                SCOPED_TRACE(testing::Message() << "type " << type << " volume " << volume << " frames " << frames);
                Out out(frames);
                f.run(type, out.data(), frames, gainFor(volume));
                for (uint32_t i = 0; i < frames; ++i)
                    ASSERT_EQ(out.at(i), m.sample(type, gainFor(volume))) << "sample " << i;
                EXPECT_EQ(out.at(frames), Out::kGuard);
                ASSERT_EQ(f.state.random, m.state);
            }
            EXPECT_EQ(static_cast<uint32_t>(f.state.pinkIndex), m.index);
            EXPECT_EQ(f.state.pinkRunningSum, m.sum);
            EXPECT_EQ(f.state.brownAccumulator, m.acc);
        }
    }
}

TEST(NoiseFill, PinkRowScheduleAndRunningSum)
{
    Fill f(0x5151u << 3);
    for (int step = 1; step <= 100; ++step) {
        const uint32_t index = static_cast<uint32_t>(step) & 31u;
        SCOPED_TRACE(testing::Message() << "step " << step << " index " << index);
        std::vector<int32_t> before(f.rows, f.rows + 5);
        const uint32_t stateBefore = f.state.random;
        float sample = 0;
        noise::fillPink(f.state, &sample, 1, gainFor(1.0));
        ASSERT_EQ(static_cast<uint32_t>(f.state.pinkIndex), index);

        // Which row changed: row k = trailing zeros of the index, none at index 0.
        uint32_t expectedState = lcg(stateBefore);
        int changedRow = -1;
        if (index != 0) {
            changedRow = std::countr_zero(index);
            expectedState = lcg(expectedState);
            EXPECT_EQ(f.rows[changedRow], signedOf(lcg(stateBefore)) >> 2);
        }
        for (int k = 0; k < 5; ++k)
            if (k != changedRow) {
                EXPECT_EQ(f.rows[k], before[static_cast<size_t>(k)]) << "row " << k;
            }
        // One draw at index 0 (the extra value alone), two otherwise.
        EXPECT_EQ(f.state.random, expectedState);
        EXPECT_EQ(f.state.pinkRunningSum, int64_t{f.rows[0]} + f.rows[1] + f.rows[2] + f.rows[3] + f.rows[4]);
        const int64_t exact = f.state.pinkRunningSum + (signedOf(expectedState) >> 2);
        EXPECT_EQ(sample, gainFor(1.0) * (-0x1p-30f * static_cast<float>(exact)));
    }
}

// With all rows at one extreme and both fresh draws near it too, the exact sum is
// outside the 32-bit range; the sample must be the exact sum scaled, not a wrapped one.
TEST(NoiseFill, PinkSumDoesNotWrapAtTheExtremes)
{
    struct Case {
        const char* name;
        int32_t row;
        bool positive;
    };
    const Case cases[] = {{"max", (1 << 29) - 1, true}, {"min", -(1 << 29), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A state whose next two draws are both far out on the same side.
        uint32_t s = 0;
        for (;; ++s) {
            const int32_t a = signedOf(lcg(s)) >> 2, b = signedOf(lcg(lcg(s))) >> 2;
            if (c.positive ? (a > (1 << 28) && b > (1 << 28)) : (a < -(1 << 28) && b < -(1 << 28)))
                break;
        }
        Fill f(s);
        for (int k = 0; k < 5; ++k)
            f.rows[k] = c.row;
        f.state.pinkRunningSum = int64_t{5} * c.row;
        float sample = 0;
        noise::fillPink(f.state, &sample, 1, gainFor(1.0));
        const int64_t exact = int64_t{4} * c.row + (signedOf(lcg(s)) >> 2) + (signedOf(lcg(lcg(s))) >> 2);
        ASSERT_GT(std::llabs(exact), int64_t{INT32_MAX});
        EXPECT_EQ(sample, gainFor(1.0) * (-0x1p-30f * static_cast<float>(exact)));
        EXPECT_LE(std::fabs(sample), 0.99f);
        EXPECT_EQ(sample < 0, c.positive); // the scalar is negative
    }
}

// Long runs from rows at the ends of their range (so the exact sums leave the
// 32-bit range for long stretches) and from any index, against the model.
TEST(NoiseFill, PinkFromExtremeRowsAndAnyIndexMatchesTheFormulas)
{
    constexpr int32_t kMax = (1 << 29) - 1, kMin = -(1 << 29);
    struct Case {
        const char* name;
        int32_t rows[5];
        uint32_t index;
    };
    const Case cases[] = {
        {"all max", {kMax, kMax, kMax, kMax, kMax}, 0},
        {"all min", {kMin, kMin, kMin, kMin, kMin}, 0},
        {"mixed", {kMax, kMin, kMax, kMin, kMax}, 0},
        {"high rows max", {0, kMax, kMax, kMax, kMax}, 0},
        {"all max, index 17", {kMax, kMax, kMax, kMax, kMax}, 17},
        {"all min, index 31", {kMin, kMin, kMin, kMin, kMin}, 31},
        {"some, index 1", {12345, -678, 9, kMin, kMax}, 1},
    };
    for (const Case& c : cases) {
        for (double volume : {1.0, 0.1}) {
            SCOPED_TRACE(testing::Message() << c.name << " volume " << volume);
            Fill f(0xC0FFEEu << 3);
            Model m;
            m.state = f.state.random;
            m.index = c.index;
            f.state.pinkIndex = static_cast<int32_t>(c.index);
            for (int k = 0; k < 5; ++k) {
                f.rows[k] = m.rows[k] = c.rows[k];
                m.sum += c.rows[k];
            }
            f.state.pinkRunningSum = m.sum;
            for (uint32_t frames : {4096u, 1000u, 4096u}) {
                Out out(frames);
                noise::fillPink(f.state, out.data(), frames, gainFor(volume));
                for (uint32_t i = 0; i < frames; ++i)
                    ASSERT_EQ(out.at(i), m.pink(gainFor(volume))) << "frames " << frames << " sample " << i;
                ASSERT_EQ(f.state.random, m.state);
            }
            EXPECT_EQ(static_cast<uint32_t>(f.state.pinkIndex), m.index);
            EXPECT_EQ(f.state.pinkRunningSum, m.sum);
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(f.rows[k], m.rows[k]) << "row " << k;
        }
    }
}

// The plain fills, which run wherever the processor has no vector path, give the
// same bits as the vector ones (checked against the formulas above) over runs of
// every length, aligned or not to the pink period.
TEST(NoiseFill, PlainAndVectorFillsAgree)
{
    if (!noise::haveVectorFills())
        std::printf("this processor has no vector fills: both sides run the plain loops\n");
    const uint32_t lengths[] = {4096, 1, 31, 4096, 33, 10000, 4096};
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        std::vector<std::vector<float>> runs[2];
        uint32_t endState[2] = {};
        for (int plain = 0; plain < 2; ++plain) {
            Fill f(0x600Du << 3);
            for (uint32_t frames : lengths) {
                std::vector<float> out(frames);
                if (type == 1)
                    (plain ? noise::fillWhitePlain : noise::fillWhite)(f.state, out.data(), frames, gainFor(0.7));
                else
                    (plain ? noise::fillPinkPlain : noise::fillPink)(f.state, out.data(), frames, gainFor(0.7));
                runs[plain].push_back(std::move(out));
            }
            endState[plain] = f.state.random;
        }
        ASSERT_EQ(runs[0].size(), runs[1].size());
        for (size_t n = 0; n < runs[0].size(); ++n)
            for (size_t i = 0; i < runs[0][n].size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(runs[0][n][i]), std::bit_cast<uint32_t>(runs[1][n][i]))
                    << "run " << n << " sample " << i;
        EXPECT_EQ(endState[0], endState[1]);
    }
}

TEST(NoiseFill, PinkStaysWithinRangeOverALongRun)
{
    for (uint32_t seed : {3u, 0xABCDEFu}) {
        Fill f(seed << 3);
        float peak = 0.0f;
        std::vector<float> out(4096);
        for (int n = 0; n < 2000; ++n) {
            noise::fillPink(f.state, out.data(), 4096, gainFor(1.0));
            for (float v : out)
                peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LE(peak, 0.99f);
        EXPECT_GT(peak, 0.5f);
    }
}

TEST(NoiseFill, BrownStartsFromRestAndCarriesOverBetweenFills)
{
    const uint32_t seed = 0x777u << 3;
    Fill f(seed);
    std::vector<float> first(4096), second(4096);
    noise::fillBrown(f.state, first.data(), 4096, gainFor(1.0));
    noise::fillBrown(f.state, second.data(), 4096, gainFor(1.0));

    const double w = signedOf(lcg(seed)) * 0x1p-31;
    const float expectedFirst = static_cast<float>(
        static_cast<double>(gainFor(1.0)) * (static_cast<double>(static_cast<float>(w + w * -0.03125)) * 0.0625));
    EXPECT_EQ(first[0], expectedFirst);

    // Two fills in a row give exactly what one fill of twice the length gives.
    Fill h(seed);
    std::vector<float> both(8192);
    noise::fillBrown(h.state, both.data(), 8192, gainFor(1.0));
    for (size_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(both[i], first[i]) << i;
        ASSERT_EQ(both[4096 + i], second[i]) << i;
    }
}

TEST(NoiseFill, ResetPinkClampsTheRowsCount)
{
    struct Case {
        int32_t rows;
        int32_t mask;
        float scalar;
    };
    const Case cases[] = {
        {-5, 0, 0x1p-29f},         {0, 0, 0x1p-29f},
        {1, 1, 0x1p-30f},          {3, 7, -0x1p-31f},
        {5, 31, -0x1p-30f},        {7, 127, 1.0f / (8.0f * 0x1p29f)}, // the wrap gives 0: the plain divisor instead
        {32, -1, 0x1p-29f},        {33, -1, 0x1p-29f},
        {INT32_MAX, -1, 0x1p-29f}, {INT32_MIN, 0, 0x1p-29f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Fill f(2u << 3);
        float some[16];
        noise::fillPink(f.state, some, 16, gainFor(1.0));
        for (int k = 0; k < 32; ++k)
            f.rows[k] = 1000 + k;
        noise::resetPink(f.state, c.rows);
        EXPECT_EQ(f.state.pinkIndexMask, c.mask);
        EXPECT_EQ(f.state.pinkScalar, c.scalar);
        EXPECT_EQ(f.state.pinkIndex, 0);
        EXPECT_EQ(f.state.pinkRunningSum, 0);
        const int used = std::clamp(c.rows, 0, 32);
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(f.rows[k], k < used ? 0 : 1000 + k) << "row " << k;
        // Every count gives finite pink noise.
        std::vector<float> out(4096);
        noise::fillPink(f.state, out.data(), 4096, gainFor(1.0));
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << i;
    }
}

} // namespace
