// SPDX-License-Identifier: MIT
// The noise generator on fakes: its synthesis checked sample by sample against the
// formulas it is built on (written out plainly here, one draw at a time), its colour
// changes, and the stream's start, stop, failure and type rules on a fake queue.
#include "noise/NoiseGenerator.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

struct NoiseGeneratorProbe {
    static uint32_t& state() { return NoiseGenerator::noiseRandomState; }
    static bool& vectorFills() { return NoiseGenerator::vectorFills; }
    static uint32_t& samplesCounter(NoiseGenerator& g) { return g.samplesCounter; }
    static uint32_t& nextChange(NoiseGenerator& g) { return g.nextNoiseTypeChange; }
    static int32_t* rows(NoiseGenerator& g) { return g._pinkRows; }
    static int64_t& runningSum(NoiseGenerator& g) { return g._pinkRunningSum; }
    static int32_t& index(NoiseGenerator& g) { return g._pinkIndex; }
    static int32_t mask(NoiseGenerator& g) { return g._pinkIndexMask; }
    static float scalar(NoiseGenerator& g) { return g._pinkScalar; }
    static platform::AudioQueueRef queue(NoiseGenerator& g) { return g._queue; }
    static platform::AudioQueueBufferRef buffer(NoiseGenerator& g, int i) { return g._buffer[i]; }
};
using P = NoiseGeneratorProbe;

namespace {

uint32_t lcg(uint32_t s)
{
    return s * 196314165u + 907633515u;
}

int32_t signedOf(uint32_t s)
{
    return static_cast<int32_t>(s);
}

// The generator's synthesis written one draw at a time, straight from its formulas.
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

// A buffer of any capacity with guard words behind it, outside any queue.
struct TestBuffer {
    explicit TestBuffer(uint32_t capacity) : memory(capacity / 4 + 8, kGuard)
    {
        buffer.mAudioDataBytesCapacity = capacity;
        buffer.mAudioData = memory.data();
        buffer.mAudioDataByteSize = 12345;
    }
    static constexpr float kGuard = 42.0f;
    float at(size_t i) const { return memory[i]; }
    std::vector<float> memory;
    platform::AudioQueueBuffer buffer;
};

float gainFor(double volume)
{
    return static_cast<float>(volume * 0.33);
}

class NoiseTest : public ::testing::Test {
protected:
    // Seeds through arc4random: the first draw is the seed (shifted left by 3), the
    // second the first colour-change limit.
    std::unique_ptr<NoiseGenerator> make(uint32_t seedDraw, uint32_t limitDraw = 0x1FFFF)
    {
        random.values = {seedDraw, limitDraw};
        auto g = std::make_unique<NoiseGenerator>();
        EXPECT_EQ(P::state(), seedDraw << 3);
        EXPECT_EQ(P::nextChange(*g), 8192u + (limitDraw & 0x1FFFFu));
        return g;
    }

    fakes::FakePlatform platform;
    fakes::ScriptedRandom random;
    fakes::LogCapture log;
};

// ---- synthesis ------------------------------------------------------------------

TEST_F(NoiseTest, DefaultsAfterConstruction)
{
    auto g = make(7, 0x40000 | 100); // only the low 17 bits of the limit draw count
    EXPECT_EQ(g->type(), 0);
    EXPECT_DOUBLE_EQ(g->volume(), 0.33);
    EXPECT_FALSE(g->isPlaying());
    EXPECT_EQ(P::samplesCounter(*g), 0u);
    EXPECT_EQ(P::nextChange(*g), 8292u);
    EXPECT_EQ(P::mask(*g), 31);
    EXPECT_EQ(P::scalar(*g), -0x1p-30f);
    EXPECT_EQ(platform.audioQueue.calls.size(), 0u);
}

TEST_F(NoiseTest, FirstWhiteSampleFollowsTheSeed)
{
    const uint32_t draws[] = {0u, 1u, 0x12345678u, 0xFFFFFFFFu, 0x1FFFFFFFu};
    for (uint32_t draw : draws) {
        SCOPED_TRACE(draw);
        auto g = make(draw);
        g->setVolume(1.0);
        g->setType(1);
        TestBuffer b(16384);
        g->_processBuffer(&b.buffer);
        const uint32_t seed = draw << 3;
        const float expected = gainFor(1.0) * (static_cast<float>(signedOf(lcg(seed))) * 0x1p-31f);
        EXPECT_EQ(b.at(0), expected);
        EXPECT_LE(std::fabs(b.at(0)), gainFor(1.0));
    }
}

// Whole buffers of every colour, at several volumes and capacities (odd ones, and ones
// that split the generator's internal blocks unevenly), against the one-draw-at-a-time
// model; the process-wide state must end exactly where the model's does.
TEST_F(NoiseTest, FillsMatchTheFormulasForEveryColourAndCapacity)
{
    const uint32_t capacities[] = {4, 7, 124, 508, 512, 516, 1020, 1024, 1028, 16384, 16387, 40000};
    const double volumes[] = {1.0, 0.33, -2.0};
    for (int type : {1, 2, 3}) {
        for (double volume : volumes) {
            auto g = make(0xBEEF + static_cast<uint32_t>(type));
            g->setVolume(volume);
            g->setType(type);
            Model m;
            m.state = P::state();
            for (uint32_t capacity : capacities) {
                SCOPED_TRACE(testing::Message() << "type " << type << " volume " << volume << " capacity " << capacity);
                TestBuffer b(capacity);
                g->_processBuffer(&b.buffer);
                const uint32_t frames = capacity / 4;
                ASSERT_EQ(b.buffer.mAudioDataByteSize, frames * 4);
                for (uint32_t i = 0; i < frames; ++i)
                    ASSERT_EQ(b.at(i), m.sample(type, gainFor(volume))) << "sample " << i;
                EXPECT_EQ(b.at(frames), TestBuffer::kGuard);
                ASSERT_EQ(P::state(), m.state);
            }
            EXPECT_EQ(static_cast<uint32_t>(P::index(*g)), m.index);
            EXPECT_EQ(P::runningSum(*g), m.sum);
        }
    }
}

TEST_F(NoiseTest, PinkRowScheduleAndRunningSum)
{
    auto g = make(0x5151);
    g->setVolume(1.0);
    g->setType(2);
    for (int step = 1; step <= 100; ++step) {
        const uint32_t index = static_cast<uint32_t>(step) & 31u;
        SCOPED_TRACE(testing::Message() << "step " << step << " index " << index);
        std::vector<int32_t> before(P::rows(*g), P::rows(*g) + 5);
        const uint32_t stateBefore = P::state();
        TestBuffer b(4);
        g->_processBuffer(&b.buffer);
        ASSERT_EQ(static_cast<uint32_t>(P::index(*g)), index);

        // Which row changed: row k = trailing zeros of the index, none at index 0.
        uint32_t expectedState = lcg(stateBefore);
        int changedRow = -1;
        if (index != 0) {
            changedRow = std::countr_zero(index);
            expectedState = lcg(expectedState);
            EXPECT_EQ(P::rows(*g)[changedRow], signedOf(lcg(stateBefore)) >> 2);
        }
        for (int k = 0; k < 5; ++k)
            if (k != changedRow) {
                EXPECT_EQ(P::rows(*g)[k], before[static_cast<size_t>(k)]) << "row " << k;
            }
        // One draw at index 0 (the extra value alone), two otherwise.
        EXPECT_EQ(P::state(), expectedState);
        EXPECT_EQ(P::runningSum(*g), int64_t{P::rows(*g)[0]} + P::rows(*g)[1] + P::rows(*g)[2] + P::rows(*g)[3] +
                                         P::rows(*g)[4]);
        const int64_t exact = P::runningSum(*g) + (signedOf(expectedState) >> 2);
        EXPECT_EQ(b.at(0), gainFor(1.0) * (-0x1p-30f * static_cast<float>(exact)));
    }
}

// With all rows at one extreme and both fresh draws near it too, the exact sum is
// outside the 32-bit range; the sample must be the exact sum scaled, not a wrapped one.
TEST_F(NoiseTest, PinkSumDoesNotWrapAtTheExtremes)
{
    struct Case {
        const char* name;
        int32_t row;
        bool positive;
    };
    const Case cases[] = {{"max", (1 << 29) - 1, true}, {"min", -(1 << 29), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = make(1);
        g->setVolume(1.0);
        g->setType(2);
        // A state whose next two draws are both far out on the same side.
        uint32_t s = 0;
        for (;; ++s) {
            const int32_t a = signedOf(lcg(s)) >> 2, b = signedOf(lcg(lcg(s))) >> 2;
            if (c.positive ? (a > (1 << 28) && b > (1 << 28)) : (a < -(1 << 28) && b < -(1 << 28)))
                break;
        }
        P::state() = s;
        for (int k = 0; k < 5; ++k)
            P::rows(*g)[k] = c.row;
        P::runningSum(*g) = int64_t{5} * c.row;
        P::index(*g) = 0;
        TestBuffer b(4);
        g->_processBuffer(&b.buffer);
        const int64_t exact = int64_t{4} * c.row + (signedOf(lcg(s)) >> 2) + (signedOf(lcg(lcg(s))) >> 2);
        ASSERT_GT(std::llabs(exact), int64_t{INT32_MAX});
        EXPECT_EQ(b.at(0), gainFor(1.0) * (-0x1p-30f * static_cast<float>(exact)));
        EXPECT_LE(std::fabs(b.at(0)), 0.99f);
        EXPECT_EQ(b.at(0) < 0, c.positive); // the scalar is negative
    }
}

// Whole buffers from rows at the ends of their range (so the exact sums leave the
// 32-bit range for long stretches) and from any index, against the model.
TEST_F(NoiseTest, PinkFromExtremeRowsAndAnyIndexMatchesTheFormulas)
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
            auto g = make(0xC0FFEE);
            g->setVolume(volume);
            g->setType(2);
            Model m;
            m.state = P::state();
            m.index = c.index;
            P::index(*g) = static_cast<int32_t>(c.index);
            for (int k = 0; k < 5; ++k) {
                P::rows(*g)[k] = m.rows[k] = c.rows[k];
                m.sum += c.rows[k];
            }
            P::runningSum(*g) = m.sum;
            for (uint32_t capacity : {16384u, 4000u, 16384u}) {
                TestBuffer b(capacity);
                g->_processBuffer(&b.buffer);
                for (uint32_t i = 0; i < capacity / 4; ++i)
                    ASSERT_EQ(b.at(i), m.pink(gainFor(volume))) << "capacity " << capacity << " sample " << i;
                ASSERT_EQ(P::state(), m.state);
            }
            EXPECT_EQ(static_cast<uint32_t>(P::index(*g)), m.index);
            EXPECT_EQ(P::runningSum(*g), m.sum);
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(P::rows(*g)[k], m.rows[k]) << "row " << k;
        }
    }
}

// The plain fills, which run wherever the processor has no vector path, give the
// same bits as the vector ones (checked against the formulas above) over buffers
// of every size, aligned or not to the pink period.
TEST_F(NoiseTest, PlainAndVectorFillsAgree)
{
    const uint32_t capacities[] = {16384, 4, 124, 16384, 132, 40000, 16384};
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        std::vector<std::vector<float>> runs[2];
        uint32_t endState[2] = {};
        for (int plain = 0; plain < 2; ++plain) {
            P::vectorFills() = plain == 0;
            auto g = make(0x600D);
            g->setVolume(0.7);
            g->setType(type);
            for (uint32_t capacity : capacities) {
                TestBuffer b(capacity);
                g->_processBuffer(&b.buffer);
                runs[plain].emplace_back(b.memory.begin(), b.memory.begin() + capacity / 4);
            }
            endState[plain] = P::state();
        }
        P::vectorFills() = true;
        ASSERT_EQ(runs[0].size(), runs[1].size());
        for (size_t n = 0; n < runs[0].size(); ++n)
            for (size_t i = 0; i < runs[0][n].size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(runs[0][n][i]), std::bit_cast<uint32_t>(runs[1][n][i]))
                    << "buffer " << n << " sample " << i;
        EXPECT_EQ(endState[0], endState[1]);
    }
}

TEST_F(NoiseTest, PinkStaysWithinRangeOverALongRun)
{
    for (uint32_t seed : {3u, 0xABCDEFu}) {
        auto g = make(seed);
        g->setVolume(1.0);
        g->setType(2);
        float peak = 0.0f;
        for (int n = 0; n < 2000; ++n) {
            P::samplesCounter(*g) = 0; // keep the colour pink
            TestBuffer b(16384);
            g->_processBuffer(&b.buffer);
            for (size_t i = 0; i < 4096; ++i)
                peak = std::max(peak, std::fabs(b.at(i)));
        }
        EXPECT_LE(peak, 0.99f);
        EXPECT_GT(peak, 0.5f);
    }
}

TEST_F(NoiseTest, BrownStartsFromRestAndCarriesOverBetweenFills)
{
    auto g = make(0x777);
    g->setVolume(1.0);
    g->setType(3);
    const uint32_t seed = P::state();
    TestBuffer first(16384), second(16384);
    g->_processBuffer(&first.buffer);
    g->_processBuffer(&second.buffer);

    const double w = signedOf(lcg(seed)) * 0x1p-31;
    const float expectedFirst = static_cast<float>(
        static_cast<double>(gainFor(1.0)) * (static_cast<double>(static_cast<float>(w + w * -0.03125)) * 0.0625));
    EXPECT_EQ(first.at(0), expectedFirst);

    // Two fills in a row give exactly what one fill of twice the length gives.
    auto h = make(0x777);
    h->setVolume(1.0);
    h->setType(3);
    TestBuffer both(32768);
    h->_processBuffer(&both.buffer);
    for (size_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(both.at(i), first.at(i)) << i;
        ASSERT_EQ(both.at(4096 + i), second.at(i)) << i;
    }
}

TEST_F(NoiseTest, EmptyAndOddBuffers)
{
    struct Case {
        int type;
        uint32_t capacity;
        uint32_t bytes;
        uint32_t counted;
    };
    const Case cases[] = {
        {0, 16384, 0, 4096}, {1, 16384, 16384, 4096}, {2, 16384, 16384, 4096}, {3, 16384, 16384, 4096},
        {7, 16384, 0, 4096}, {-1, 16384, 0, 4096},     {1, 16387, 16384, 4096}, {2, 6, 4, 1},
        {3, 3, 0, 0},        {2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " capacity " << c.capacity);
        auto g = make(11);
        g->setType(c.type);
        const uint32_t stateBefore = P::state();
        TestBuffer b(c.capacity);
        g->_processBuffer(&b.buffer);
        EXPECT_EQ(b.buffer.mAudioDataByteSize, c.bytes);
        EXPECT_EQ(P::samplesCounter(*g), c.counted);
        EXPECT_EQ(b.at(c.bytes / 4), TestBuffer::kGuard); // nothing written past the frames
        if (c.bytes == 0) {
            EXPECT_EQ(P::state(), stateBefore);
        }
    }
}

// ---- colour changes ------------------------------------------------------------

TEST_F(NoiseTest, ColourLastsFloorOfLimitOver4096PlusOneBuffers)
{
    struct Case {
        uint32_t limitDraw; // the limit is 8192 + this
        int buffersBeforeChange;
    };
    const Case cases[] = {{0, 3}, {1, 3}, {4095, 3}, {4096, 4}, {4097, 4}, {0x1FFFF, 34}, {0x3FFFF, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limitDraw);
        auto g = make(5, c.limitDraw);
        g->setType(2);
        random.values = {0x2345, 0}; // the next limit, then white
        for (int n = 1; n <= c.buffersBeforeChange; ++n) {
            TestBuffer b(16384);
            g->_processBuffer(&b.buffer);
            ASSERT_EQ(g->type(), 2) << "buffer " << n;
            ASSERT_EQ(P::samplesCounter(*g), 4096u * static_cast<uint32_t>(n));
        }
        EXPECT_EQ(log.lines.size(), 0u);
        TestBuffer b(16384);
        g->_processBuffer(&b.buffer);
        EXPECT_EQ(g->type(), 1);
        EXPECT_EQ(P::samplesCounter(*g), 4096u);
        EXPECT_EQ(P::nextChange(*g), 8192u + 0x2345u);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("<NoiseGenerator::_processBuffer:", 0), 0u) << log.lines[0];
        EXPECT_NE(log.lines[0].find("> type: 1, next in 17221"), std::string::npos) << log.lines[0];
        log.clear();
    }
}

TEST_F(NoiseTest, ColourChangePicksWhiteOrPinkFromTheLowBitAndAppliesAtOnce)
{
    struct Case {
        int before;
        uint32_t typeDraw;
        int after;
    };
    const Case cases[] = {{0, 0, 1}, {0, 1, 2}, {3, 2, 1}, {2, 3, 2}, {1, 0xFFFFFFFE, 1}, {9, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " draw " << c.typeDraw);
        log.clear();
        auto g = make(9, 0);
        g->setVolume(1.0);
        g->setType(c.before);
        P::samplesCounter(*g) = 8193;
        random.values = {0x1FFFF, c.typeDraw};
        const uint32_t seed = P::state();
        TestBuffer b(16384);
        g->_processBuffer(&b.buffer);
        EXPECT_EQ(g->type(), c.after);
        EXPECT_EQ(P::nextChange(*g), 139263u);
        EXPECT_EQ(b.buffer.mAudioDataByteSize, 16384u); // the new colour fills this very buffer
        Model m;
        m.state = seed;
        EXPECT_EQ(b.at(0), m.sample(c.after, gainFor(1.0)));
        EXPECT_EQ(log.count("type: " + std::to_string(c.after) + ", next in 139263"), 1);
    }
}

TEST_F(NoiseTest, InitRandomEnvClampsTheRowsCount)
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
        auto g = make(2);
        g->setVolume(1.0);
        g->setType(2);
        for (int k = 0; k < 32; ++k)
            P::rows(*g)[k] = 1000 + k;
        g->initRandomEnv(c.rows);
        EXPECT_EQ(P::mask(*g), c.mask);
        EXPECT_EQ(P::scalar(*g), c.scalar);
        EXPECT_EQ(g->type(), 0);
        EXPECT_DOUBLE_EQ(g->volume(), 0.33);
        EXPECT_EQ(P::index(*g), 0);
        EXPECT_EQ(P::runningSum(*g), 0);
        const int used = std::clamp(c.rows, 0, 32);
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(P::rows(*g)[k], k < used ? 0 : 1000 + k) << "row " << k;
        // Every count gives finite pink noise.
        g->setType(2);
        TestBuffer b(16384);
        g->_processBuffer(&b.buffer);
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_TRUE(std::isfinite(b.at(i))) << i;
    }
}

// ---- the stream ------------------------------------------------------------------

class StreamTest : public NoiseTest {
protected:
    void SetUp() override
    {
        g = make(0x99);
        g->setVolume(1.0);
        g->setType(2);
    }
    std::vector<std::string>& calls() { return platform.audioQueue.calls; }
    std::unique_ptr<NoiseGenerator> g;
};

TEST_F(StreamTest, StartPrimesBothBuffersBeforeStarting)
{
    g->startAudio();
    EXPECT_TRUE(g->isPlaying());
    EXPECT_EQ(calls(), (std::vector<std::string>{"new", "alloc", "enqueue", "alloc", "enqueue", "start"}));
    auto* q = platform.audioQueue.lastQueue();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->format.mSampleRate, 44100.0);
    EXPECT_EQ(q->format.mFormatID, platform::kAudioFormatLinearPCM);
    EXPECT_EQ(q->format.mFormatFlags, 1u);
    EXPECT_EQ(q->format.mBytesPerPacket, 4u);
    EXPECT_EQ(q->format.mFramesPerPacket, 1u);
    EXPECT_EQ(q->format.mBytesPerFrame, 4u);
    EXPECT_EQ(q->format.mChannelsPerFrame, 1u);
    EXPECT_EQ(q->format.mBitsPerChannel, 32u);
    EXPECT_EQ(q->userData, g.get());
    ASSERT_EQ(q->enqueued.size(), 2u);
    EXPECT_EQ(q->enqueued[0], P::buffer(*g, 0));
    EXPECT_EQ(q->enqueued[1], P::buffer(*g, 1));
    for (auto* b : q->enqueued) {
        EXPECT_EQ(b->mAudioDataBytesCapacity, 16384u);
        EXPECT_EQ(b->mAudioDataByteSize, 16384u);
    }
    EXPECT_EQ(P::samplesCounter(*g), 8192u);

    // A second start changes nothing.
    g->startAudio();
    EXPECT_EQ(calls().size(), 6u);
    EXPECT_EQ(platform.audioQueue.createdQueues(), 1);

    // Steady state: each buffer played comes back refilled, in turn.
    for (int n = 0; n < 6; ++n) {
        auto* played = q->enqueued.front();
        ASSERT_TRUE(platform.audioQueue.playOne());
        ASSERT_EQ(q->enqueued.size(), 2u);
        EXPECT_EQ(q->enqueued.back(), played);
    }
    EXPECT_EQ(P::samplesCounter(*g), 8192u + 6u * 4096u);

    g->stopAudio();
    EXPECT_FALSE(g->isPlaying());
    EXPECT_EQ(calls().back(), "dispose");
    EXPECT_EQ(platform.audioQueue.liveQueues(), 0);
    EXPECT_FALSE(platform.audioQueue.playOne());
    g->stopAudio();
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "dispose"), 1);
}

TEST_F(StreamTest, PrimingMayAlreadyChangeTheColour)
{
    P::nextChange(*g) = 4095;
    random.values = {0x10, 0};
    g->startAudio();
    EXPECT_EQ(g->type(), 1);
    EXPECT_EQ(log.count("type: 1, next in 8208"), 1);
    EXPECT_EQ(P::samplesCounter(*g), 4096u);
}

TEST_F(StreamTest, SynthesisCarriesOverAStopAndStart)
{
    // The stream primed twice around a stop plays what four fills in a row would.
    auto reference = make(0x99);
    reference->setVolume(1.0);
    reference->setType(2);
    std::vector<TestBuffer> expected;
    for (int n = 0; n < 4; ++n) {
        expected.emplace_back(16384);
        reference->_processBuffer(&expected.back().buffer);
    }
    reference.reset();
    g = make(0x99);
    g->setVolume(1.0);
    g->setType(2);

    std::vector<std::vector<float>> played;
    auto keep = [&] {
        for (auto* b : platform.audioQueue.lastQueue()->enqueued) {
            auto* data = static_cast<float*>(b->mAudioData);
            played.emplace_back(data, data + 4096);
        }
    };
    g->startAudio();
    keep();
    g->stopAudio();
    g->startAudio();
    keep();
    ASSERT_EQ(played.size(), 4u);
    for (size_t n = 0; n < 4; ++n)
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(played[n][i], expected[n].at(i)) << "buffer " << n << " sample " << i;
    EXPECT_EQ(P::samplesCounter(*g), 16384u);
}

TEST_F(StreamTest, FailedStartsLogBareAndRecover)
{
    enum class Fail { NewOutput, FirstAllocation, SecondAllocation, Start };
    struct Case {
        Fail fail;
        const char* line;
        std::vector<std::string> calls;
        int disposals; // by the stop that follows
    };
    const Case cases[] = {
        {Fail::NewOutput, "AudioQueueNewOutput returned -66680", {"new"}, 0},
        {Fail::FirstAllocation, "AudioQueueAllocateBuffer returned -50", {"new", "alloc"}, 1},
        {Fail::SecondAllocation, "AudioQueueAllocateBuffer returned -50", {"new", "alloc", "enqueue", "alloc"}, 1},
        {Fail::Start, "AudioQueueStart returned -66681", {"new", "alloc", "enqueue", "alloc", "enqueue", "start"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fakes::FakePlatform fresh; // a fake of its own per case
        fakes::LogCapture lines;
        auto& fake = fresh.audioQueue;
        switch (c.fail) {
        case Fail::NewOutput: fake.newOutputStatus = -66680; break;
        case Fail::FirstAllocation: fake.failAllocationNumber = 0; break;
        case Fail::SecondAllocation: fake.failAllocationNumber = 1; break;
        case Fail::Start: fake.startStatus = -66681; break;
        }
        {
            auto gen = make(3);
            gen->setType(1);
            gen->startAudio();
            EXPECT_EQ(fake.calls, c.calls);
            ASSERT_EQ(lines.lines, std::vector<std::string>{c.line});
            EXPECT_TRUE(gen->isPlaying());
            // A start now does nothing until the stream has been stopped.
            gen->startAudio();
            EXPECT_EQ(fake.calls, c.calls);

            gen->stopAudio();
            EXPECT_FALSE(gen->isPlaying());
            EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "dispose"), c.disposals);
            EXPECT_EQ(fake.liveQueues(), 0);
            gen->stopAudio();
            EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "dispose"), c.disposals);

            // Once the fault is gone the stream starts again.
            fake.newOutputStatus = 0;
            fake.failAllocationNumber = -1;
            fake.startStatus = 0;
            fake.calls.clear();
            gen->startAudio();
            EXPECT_EQ(fake.calls, (std::vector<std::string>{"new", "alloc", "enqueue", "alloc", "enqueue", "start"}));
            ASSERT_NE(fake.lastQueue(), nullptr);
            EXPECT_TRUE(fake.lastQueue()->started);
            EXPECT_EQ(fake.liveQueues(), 1);
            EXPECT_EQ(lines.lines.size(), 1u);
            fake.calls.clear();
        }
        // Going away stops the stream.
        EXPECT_EQ(fake.calls, std::vector<std::string>{"dispose"});
        EXPECT_EQ(fake.liveQueues(), 0);
    }
}

TEST_F(StreamTest, SetTypeRules)
{
    struct Case {
        bool running;
        int from;
        int to;
        bool runningAfter;
        std::vector<std::string> calls; // made by setType
    };
    const Case cases[] = {
        {true, 2, 2, true, {}},
        {true, 2, 1, true, {}},
        {true, 2, 3, true, {}},
        {true, 1, 0, false, {"dispose"}},
        {false, 1, 2, false, {}},
        {false, 2, 0, false, {}},
        {false, 0, 2, false, {}},
        {false, 2, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.running ? "running " : "stopped ") << c.from << " -> " << c.to);
        g->setType(c.from);
        if (c.running)
            g->startAudio();
        calls().clear();
        g->setType(c.to);
        EXPECT_EQ(g->type(), c.to);
        EXPECT_EQ(g->isPlaying(), c.runningAfter);
        EXPECT_EQ(calls(), c.calls);
        g->stopAudio();
    }

    // A type set while stopped is what the next start plays.
    g->setType(1);
    g->setType(2);
    P::samplesCounter(*g) = 0;
    Model m;
    m.state = P::state();
    m.index = static_cast<uint32_t>(P::index(*g));
    m.sum = P::runningSum(*g);
    std::copy(P::rows(*g), P::rows(*g) + 32, m.rows);
    g->startAudio();
    auto* first = static_cast<float*>(platform.audioQueue.lastQueue()->enqueued[0]->mAudioData);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(first[i], m.pink(gainFor(1.0))) << i;
}

TEST_F(StreamTest, SetTypeFromSilenceWhileRunningKeepsTheStream)
{
    // Only reachable when a colour change has not happened yet and the type was 0 at start.
    g->setType(0);
    g->startAudio();
    EXPECT_EQ(platform.audioQueue.lastQueue()->enqueued[0]->mAudioDataByteSize, 0u);
    calls().clear();
    g->setType(1);
    EXPECT_TRUE(g->isPlaying());
    EXPECT_TRUE(calls().empty());
    ASSERT_TRUE(platform.audioQueue.playOne());
    EXPECT_EQ(platform.audioQueue.lastQueue()->enqueued.back()->mAudioDataByteSize, 16384u);
}

TEST_F(StreamTest, DefaultOutputDeviceChanged)
{
    struct Case {
        bool running;
        int type;
        std::vector<std::string> calls;
        bool runningAfter;
    };
    const Case cases[] = {
        {true, 1, {"dispose", "new", "alloc", "enqueue", "alloc", "enqueue", "start"}, true},
        {false, 1, {"new", "alloc", "enqueue", "alloc", "enqueue", "start"}, true},
        {true, 0, {"dispose"}, false},
        {false, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << " type " << c.type);
        g->stopAudio();
        g->setType(c.type);
        if (c.running)
            g->startAudio();
        calls().clear();
        const int queuesBefore = platform.audioQueue.createdQueues();
        EXPECT_EQ(g->defaultOutputDeviceChanged(), 0);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(g->isPlaying(), c.runningAfter);
        EXPECT_EQ(platform.audioQueue.liveQueues(), c.runningAfter ? 1 : 0);
        if (c.runningAfter) {
            EXPECT_EQ(platform.audioQueue.createdQueues(), queuesBefore + 1);
            EXPECT_EQ(platform.audioQueue.lastQueue()->enqueued.size(), 2u);
            EXPECT_EQ(P::queue(*g), reinterpret_cast<platform::AudioQueueRef>(platform.audioQueue.lastQueue()));
        }
    }
}

} // namespace
