// SPDX-License-Identifier: MIT
// The noise generator on fakes, through its own interface: that each buffer gets the
// colour asked for from the seed on (the fills' arithmetic itself is checked in
// NoiseFillTest.cpp), its colour changes, and the stream's start, stop, failure and
// type rules on a fake queue.
#include "noise/NoiseGenerator.h"

#include "FakePlatform.h"
#include "NoiseModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace noisetest;

namespace {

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

class NoiseTest : public ::testing::Test {
protected:
    // Seeds through arc4random: the first draw is the seed (shifted left by 3), the
    // second the first colour-change limit.
    std::unique_ptr<NoiseGenerator> make(uint32_t seedDraw, uint32_t limitDraw = 0x1FFFF)
    {
        random.values = {seedDraw, limitDraw};
        auto g = std::make_unique<NoiseGenerator>();
        EXPECT_EQ(random.values.size(), 0u);
        EXPECT_EQ(g->nextColourChange(), 8192u + (limitDraw & 0x1FFFFu));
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
    EXPECT_EQ(g->framesSinceColourChange(), 0u);
    EXPECT_EQ(g->nextColourChange(), 8292u);
    EXPECT_EQ(platform.audioQueue.calls.size(), 0u);
    // Five rows from rest (mask 31, scalar -2^-30), drawing from the seed on.
    g->setType(2);
    TestBuffer b(16384);
    g->_processBuffer(&b.buffer);
    Model m;
    m.state = 7u << 3;
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(b.at(i), m.pink(gainFor(0.33))) << i;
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
// that split the fills' internal blocks unevenly), against the one-draw-at-a-time
// model: each buffer carries on where the last one stopped.
TEST_F(NoiseTest, BuffersMatchTheFormulasForEveryColourAndCapacity)
{
    const uint32_t capacities[] = {4, 7, 124, 508, 512, 516, 1020, 1024, 1028, 16384, 16387, 40000};
    const double volumes[] = {1.0, 0.33, -2.0};
    for (int type : {1, 2, 3}) {
        for (double volume : volumes) {
            const uint32_t seedDraw = 0xBEEF + static_cast<uint32_t>(type);
            auto g = make(seedDraw);
            g->setVolume(volume);
            g->setType(type);
            Model m;
            m.state = seedDraw << 3;
            for (uint32_t capacity : capacities) {
                SCOPED_TRACE(testing::Message() << "type " << type << " volume " << volume << " capacity " << capacity);
                TestBuffer b(capacity);
                g->_processBuffer(&b.buffer);
                const uint32_t frames = capacity / 4;
                ASSERT_EQ(b.buffer.mAudioDataByteSize, frames * 4);
                for (uint32_t i = 0; i < frames; ++i)
                    ASSERT_EQ(b.at(i), m.sample(type, gainFor(volume))) << "sample " << i;
                EXPECT_EQ(b.at(frames), TestBuffer::kGuard);
            }
        }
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
        TestBuffer b(c.capacity);
        g->_processBuffer(&b.buffer);
        EXPECT_EQ(b.buffer.mAudioDataByteSize, c.bytes);
        EXPECT_EQ(g->framesSinceColourChange(), c.counted);
        EXPECT_EQ(b.at(c.bytes / 4), TestBuffer::kGuard); // nothing written past the frames
        if (c.bytes == 0) {
            // Nothing drawn: the next white sample is still the first after the seed.
            g->setType(1);
            TestBuffer next(4);
            g->_processBuffer(&next.buffer);
            Model m;
            m.state = 11u << 3;
            EXPECT_EQ(next.at(0), m.white(gainFor(0.33)));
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
            ASSERT_EQ(g->framesSinceColourChange(), 4096u * static_cast<uint32_t>(n));
        }
        EXPECT_EQ(log.lines.size(), 0u);
        TestBuffer b(16384);
        g->_processBuffer(&b.buffer);
        EXPECT_EQ(g->type(), 1);
        EXPECT_EQ(g->framesSinceColourChange(), 4096u);
        EXPECT_EQ(g->nextColourChange(), 8192u + 0x2345u);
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
        // 8193 silent frames (they count, but draw nothing) pass the limit of 8192.
        TestBuffer silent(8193 * 4);
        g->_processBuffer(&silent.buffer);
        ASSERT_EQ(g->framesSinceColourChange(), 8193u);
        g->setType(c.before);
        random.values = {0x1FFFF, c.typeDraw};
        TestBuffer b(16384);
        g->_processBuffer(&b.buffer);
        EXPECT_EQ(g->type(), c.after);
        EXPECT_EQ(g->nextColourChange(), 139263u);
        EXPECT_EQ(b.buffer.mAudioDataByteSize, 16384u); // the new colour fills this very buffer
        Model m;
        m.state = 9u << 3;
        EXPECT_EQ(b.at(0), m.sample(c.after, gainFor(1.0)));
        EXPECT_EQ(log.count("type: " + std::to_string(c.after) + ", next in 139263"), 1);
    }
}

// The pink set-up itself is checked in NoiseFillTest.cpp; here, that the generator
// takes it over, along with the type and volume it resets.
TEST_F(NoiseTest, InitRandomEnvResetsTypeVolumeAndPink)
{
    for (int32_t rows : {-5, 0, 1, 3, 5, 7, 32, 33, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(rows);
        auto g = make(2);
        g->setVolume(1.0);
        g->setType(2);
        TestBuffer before(64);
        g->_processBuffer(&before.buffer); // leaves the pink state part-way
        g->initRandomEnv(rows);
        EXPECT_EQ(g->type(), 0);
        EXPECT_DOUBLE_EQ(g->volume(), 0.33);

        // Pink from here is the fills' pink for that many rows, from rest.
        int32_t expectedRows[noise::kMaxPinkRows] = {};
        noise::FillState expected;
        expected.pinkRows = expectedRows;
        noise::resetPink(expected, rows);
        Model m;
        m.state = 2u << 3;
        for (int i = 0; i < 16; ++i)
            m.pink(gainFor(1.0));
        expected.random = m.state;
        std::vector<float> want(4096);
        noise::fillPink(expected, want.data(), 4096, gainFor(0.33));

        g->setType(2);
        TestBuffer b(16384);
        g->_processBuffer(&b.buffer);
        for (size_t i = 0; i < 4096; ++i) {
            ASSERT_TRUE(std::isfinite(b.at(i))) << i;
            ASSERT_EQ(b.at(i), want[i]) << i;
        }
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
    ASSERT_EQ(q->buffers.size(), 2u);
    EXPECT_EQ(q->enqueued[0], q->buffers[0].get());
    EXPECT_EQ(q->enqueued[1], q->buffers[1].get());
    for (auto* b : q->enqueued) {
        EXPECT_EQ(b->mAudioDataBytesCapacity, 16384u);
        EXPECT_EQ(b->mAudioDataByteSize, 16384u);
    }
    EXPECT_EQ(g->framesSinceColourChange(), 8192u);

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
    EXPECT_EQ(g->framesSinceColourChange(), 8192u + 6u * 4096u);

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
    // A limit of 8192 and 4097 frames already counted: the second priming fill passes it.
    g = make(0x99, 0);
    g->setVolume(1.0);
    g->setType(2);
    TestBuffer outside(4097 * 4);
    g->_processBuffer(&outside.buffer);
    random.values = {0x10, 0};
    g->startAudio();
    EXPECT_EQ(g->type(), 1);
    EXPECT_EQ(log.count("type: 1, next in 8208"), 1);
    EXPECT_EQ(g->framesSinceColourChange(), 4096u);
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
    EXPECT_EQ(g->framesSinceColourChange(), 16384u);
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
    g = make(0x99);
    g->setVolume(1.0);
    g->setType(1);
    g->setType(2);
    Model m;
    m.state = 0x99u << 3;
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
            // The stream now feeds the new queue: a buffer it plays comes back to it.
            ASSERT_TRUE(platform.audioQueue.playOne());
            EXPECT_EQ(platform.audioQueue.lastQueue()->enqueued.size(), 2u);
        }
    }
}

} // namespace
