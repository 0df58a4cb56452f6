// SPDX-License-Identifier: MIT
// The one mix without any output: sources summed in order, passes cut where a
// source has no more, a render's exact length with the limiter's look-ahead
// made up for, a fade that starts at its frame, and the reference tap.
#include "mix/Fade.h"
#include "mix/MasterMix.h"
#include "mix/MixListener.h"
#include "mix/MixMath.h"
#include "mix/MixSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each test drives a MasterMix with Ramp sources, whose output is known for every frame, and
// compares what comes out against the sum those sources should give. Ramp counts the frames it
// gave, how often it was asked and its largest pass, so tests can check that the mix never asks
// beyond a render's length or a pass size. Tap stores each delivered block as a Heard and can
// remove itself during that call. Renders call mixInto until atEnd, join the returned blocks and
// check that each block's position is the running count of frames before it.
constexpr int kRate = 44100;

// A source of known frames (mono, repeated on every channel), counting what it was asked.
class Ramp : public mix::MixSource {
public:
    Ramp(float step, size_t limit = SIZE_MAX) : step_(step), limit_(limit) {}
    // Caps wanted at the frames left before limit; the inner min stops the subtraction from
    // wrapping once given reaches limit. With limit 3000 and given 0, asking 4096 gives 3000; with
    // given 3000 it gives 0.
    size_t framesReady(size_t wanted) override { return std::min(wanted, limit_ - std::min(limit_, given)); }
    void addTo(float* out, size_t frames, int channels) override
    {
        ++calls;
        largestPass = std::max(largestPass, frames);
        // addMonoToAll adds rather than overwrites, so each source is summed onto whatever earlier
        // sources wrote.
        std::vector<float> mono(frames);
        for (size_t i = 0; i < frames; ++i)
            mono[i] = valueAt(given + i);
        mix::addMonoToAll(out, mono.data(), frames, channels);
        given += frames;
    }
    // A sawtooth that repeats every 1000 frames and depends only on the absolute frame. With step
    // 1e-4, frame 1234 gives 234 * 1e-4, so a test can rebuild the expected value from an output
    // index alone.
    float valueAt(size_t frame) const { return step_ * static_cast<float>(frame % 1000); }
    size_t given = 0;
    size_t calls = 0;
    size_t largestPass = 0;

private:
    float step_;
    size_t limit_;
};

struct Heard {
    const float* frames;
    size_t count;
    int channels;
    int rate;
    int64_t position;
    std::chrono::microseconds latency;
};

struct Tap : mix::MixListener {
    std::vector<Heard> heard;
    // Exercises a listener removing itself while the mix is still delivering to listeners.
    mix::MixTap* leaveFrom = nullptr; // leaves during its first call
    void mixed(const float* frames, size_t count, int channels, int rate, int64_t position,
               std::chrono::microseconds latency) override
    {
        heard.push_back({frames, count, channels, rate, position, latency});
        if (leaveFrom)
            leaveFrom->removeListener(this);
    }
};

// Bitwise comparison, so any change in rounding or in summing order fails where a near-equality
// check would pass.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(MasterMix, ARenderGivesExactlyItsLengthInOrderWithTheLookAheadMadeUpFor)
{
    struct Case {
        int64_t length;
        size_t block;
        // A pass of 0 skips the largest-pass check. A block of 77 frames exercises renders whose
        // first calls cannot yet fill the look-ahead.
        size_t pass;
    } cases[] = {{0, 4096, 0}, {100, 4096, 0}, {10000, 4096, 1000}, {70001, 65536, 4096}, {5000, 77, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " frames in blocks of " << c.block << ", passes of " << c.pass);
        Ramp a(1e-4f), b(3e-5f);
        mix::MasterMix mix(1, kRate, c.pass);
        mix.setLength(c.length);
        mix.addSource(&a);
        mix.addSource(&b);
        std::vector<float> buffer(c.block), out;
        int64_t expectPosition = 0;
        int emptyBlocks = 0;
        while (!mix.atEnd()) {
            const mix::MasterMix::Block block = mix.mixInto(buffer.data(), c.block);
            // Blocks shorter than the look-ahead give nothing at first, then never again.
            if (block.count == 0) {
                ASSERT_EQ(block.position, 0);
                // Each empty block still fills part of the look-ahead, so there must be fewer
                // empty blocks than latency frames.
                ASSERT_LT(++emptyBlocks, mix.latencyFrames());
            }
            EXPECT_EQ(block.position, expectPosition);
            out.insert(out.end(), block.frames, block.frames + block.count);
            expectPosition += static_cast<int64_t>(block.count);
        }
        ASSERT_EQ(out.size(), static_cast<size_t>(c.length));
        // Sources are asked for the length, not a frame more.
        EXPECT_EQ(a.given, static_cast<size_t>(c.length));
        if (c.pass > 0) {
            EXPECT_LE(a.largestPass, c.pass);
        }
        size_t wrong = 0;
        for (size_t i = 0; i < out.size(); ++i)
            wrong += !sameBits(out[i], (0.0f + a.valueAt(i)) + b.valueAt(i));
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(MasterMix, ALivePassStopsWhereASourceHasNoMoreAndIsHeardAfterTheLookAhead)
{
    Ramp steady(1e-4f), shortOne(2e-4f, 3000);
    mix::MasterMix mix(2, kRate);
    mix.addSource(&steady);
    mix.addSource(&shortOne);
    const size_t l = static_cast<size_t>(mix.latencyFrames());
    std::vector<float> buffer(2 * 4096);
    mix::MasterMix::Block block = mix.mixInto(buffer.data(), 4096);
    // shortOne has only 3000 frames, so the pass ends there even though 4096 were asked for.
    EXPECT_EQ(block.count, 3000u);
    EXPECT_EQ(block.position, 0);
    EXPECT_EQ(block.frames, buffer.data());
    // Frames before l are the limiter's delay. Frame l carries input frame 0, checked on its right
    // channel at index 2 * l + 1.
    for (size_t i = 0; i < l; ++i)
        ASSERT_EQ(block.frames[2 * i], 0.0f);
    EXPECT_TRUE(sameBits(block.frames[2 * l + 1], steady.valueAt(0) + shortOne.valueAt(0)));
    mix.removeSource(&shortOne);
    // With shortOne gone, steady alone fills the whole block, and the position carries on from
    // 3000.
    block = mix.mixInto(buffer.data(), 4096);
    EXPECT_EQ(block.count, 4096u);
    EXPECT_EQ(block.position, 3000);
    mix.restart();
    EXPECT_EQ(mix.mixInto(buffer.data(), 10).position, 0);
}

TEST(MasterMix, AFadeStartsAtItsFrameWhateverTheBlocks)
{
    // The fade runs from frame 5000 to 17000, leaving 3000 silent frames before the length. Blocks
    // of 64, 4096 and 30000 place its start inside a block or within a single call.
    constexpr int64_t kLength = 20000, kFadeAt = 5000, kFade = 12000;
    for (size_t blockSize : {64u, 4096u, 30000u}) {
        SCOPED_TRACE(blockSize);
        Ramp a(1e-4f);
        mix::MasterMix mix(1, kRate);
        mix.setLength(kLength);
        mix.addSource(&a);
        mix.startFadeOut(kFade, kFadeAt);
        std::vector<float> buffer(blockSize), out;
        while (!mix.atEnd()) {
            const auto block = mix.mixInto(buffer.data(), blockSize);
            out.insert(out.end(), block.frames, block.frames + block.count);
        }
        ASSERT_EQ(out.size(), static_cast<size_t>(kLength));
        for (int64_t i = 0; i < kFadeAt; ++i)
            ASSERT_TRUE(sameBits(out[static_cast<size_t>(i)], a.valueAt(static_cast<size_t>(i)))) << i;
        for (int64_t i = kFadeAt; i < kLength; ++i) {
            // Gain follows the elapsed fraction: frame 11000 is (11000 - 5000) / 12000 = 0.5 of
            // the way, so it gets gainAt(0.5).
            const double g = mix::Fade::gainAt(static_cast<double>(i - kFadeAt) / kFade);
            ASSERT_NEAR(out[static_cast<size_t>(i)], g * a.valueAt(static_cast<size_t>(i)), 1e-6) << i;
        }
        EXPECT_TRUE(mix.isFadeComplete());
    }
}

TEST(MasterMix, TheTapHearsEveryOfferedBlockAndNothingWithoutListeners)
{
    Ramp a(1e-4f);
    mix::MasterMix mix(2, kRate);
    mix.addSource(&a);
    std::vector<float> buffer(2 * 512);
    // Nobody listens: offering costs nothing and reaches no one.
    mix.offer(mix.mixInto(buffer.data(), 512), std::chrono::microseconds(-1));
    EXPECT_FALSE(mix.hasListeners());

    Tap stays, leaves;
    leaves.leaveFrom = &mix;
    mix.addListener(&leaves);
    mix.addListener(&stays);
    // A duplicate add is ignored, so stays hears three blocks, not six.
    mix.addListener(&stays); // once is enough
    for (int i = 0; i < 3; ++i)
        mix.offer(mix.mixInto(buffer.data(), 512), std::chrono::microseconds(180000 + i));
    // A zero-frame block is not delivered, so the counts stay at 3 and 1.
    mix.offer(mix.mixInto(buffer.data(), 0), std::chrono::microseconds(1)); // an empty block is no block
    ASSERT_EQ(stays.heard.size(), 3u);
    ASSERT_EQ(leaves.heard.size(), 1u);
    for (size_t i = 0; i < stays.heard.size(); ++i) {
        const Heard& h = stays.heard[i];
        EXPECT_EQ(h.frames, buffer.data());
        EXPECT_EQ(h.count, 512u);
        EXPECT_EQ(h.channels, 2);
        EXPECT_EQ(h.rate, kRate);
        EXPECT_EQ(h.position, static_cast<int64_t>(512 * (i + 1)));
        EXPECT_EQ(h.latency.count(), 180000 + static_cast<long>(i));
    }
    mix.removeListener(&stays);
    EXPECT_FALSE(mix.hasListeners());
}

} // namespace
