// SPDX-License-Identifier: MIT
// The master fade-out: the curve's shape, and the per-frame gain it puts on a
// buffer however the buffer is cut into blocks.
#include "mix/Fade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The gain each frame gets, read back by fading a buffer of ones in blocks of the given sizes.
std::vector<float> gains(int64_t length, int64_t frames, const std::vector<int>& blocks, int channels = 2)
{
    mix::Fade fade;
    fade.start(length);
    std::vector<float> buffer(static_cast<size_t>(frames * channels), 1.0f);
    int64_t done = 0;
    size_t b = 0;
    while (done < frames) {
        const int64_t n = std::min<int64_t>(blocks[b++ % blocks.size()], frames - done);
        fade.apply(buffer.data() + done * channels, n, channels);
        done += n;
    }
    std::vector<float> out;
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 1; c < channels; ++c)
            EXPECT_EQ(buffer[f * channels + c], buffer[f * channels]) << "channels differ at frame " << f;
        out.push_back(buffer[f * channels]);
    }
    return out;
}

TEST(Fade, CurveStartsAtFullLevelFallsEvenlyInDecibelsAndEndsInSilence)
{
    EXPECT_EQ(mix::Fade::gainAt(0.0), 1.0);
    EXPECT_EQ(mix::Fade::gainAt(-1.0), 1.0);
    EXPECT_EQ(mix::Fade::gainAt(std::nan("")), 1.0);
    EXPECT_EQ(mix::Fade::gainAt(1.0), 0.0);
    EXPECT_EQ(mix::Fade::gainAt(2.0), 0.0);
    // Over its first half and more the fade is a straight line in decibels.
    for (double p : {0.1, 0.25, 0.5}) {
        const double db = 20.0 * std::log10(mix::Fade::gainAt(p));
        EXPECT_NEAR(db, -mix::Fade::kDepthDb * p, 0.5) << "at " << p;
    }
    double previous = 1.0;
    for (int i = 1; i <= 10000; ++i) {
        const double g = mix::Fade::gainAt(i / 10000.0);
        EXPECT_LT(g, previous) << "at step " << i;
        previous = g;
    }
}

TEST(Fade, EveryFrameIsQuieterThanTheLastWithNoJumpWhateverTheBlocks)
{
    // A 4 s fade at 44100 Hz, cut into blocks the way an output or a render would cut it.
    const int64_t length = 4 * 44100;
    // The steepest the curve gets is at its start: D ln(10) / 20 / (1 - floor) per unit of progress.
    const double maxStep = mix::Fade::kDepthDb * std::log(10.0) / 20.0 / (1.0 - 1e-3) / length * 1.001;
    for (const std::vector<int>& blocks : std::vector<std::vector<int>>{{length + 500}, {1}, {512}, {4096, 7, 1000}}) {
        const std::vector<float> g = gains(length, length + 500, blocks);
        EXPECT_EQ(g.front(), 1.0f);
        for (size_t i = 1; i < g.size(); ++i) {
            ASSERT_LE(g[i], g[i - 1]) << "rises at frame " << i;
            ASSERT_LE(g[i - 1] - g[i], maxStep) << "steps at frame " << i;
            ASSERT_NEAR(g[i], mix::Fade::gainAt(static_cast<double>(i) / length), 1e-6) << "frame " << i;
        }
        // Silence from the end of the fade on, held.
        for (size_t i = length; i < g.size(); ++i)
            ASSERT_EQ(g[i], 0.0f) << "frame " << i;
        EXPECT_GT(g[length - 1], 0.0f);
    }
}

TEST(Fade, StatesAroundTheFade)
{
    mix::Fade fade;
    std::vector<float> buffer(8, 0.5f);
    fade.apply(buffer.data(), 4, 2); // no fade: untouched
    EXPECT_EQ(buffer, std::vector<float>(8, 0.5f));
    EXPECT_FALSE(fade.isFading());
    EXPECT_EQ(fade.currentGain(), 1.0);

    fade.start(0); // no length: silence at once
    EXPECT_TRUE(fade.isComplete());
    fade.apply(buffer.data(), 4, 2);
    EXPECT_EQ(buffer, std::vector<float>(8, 0.0f));

    fade.reset();
    fade.start(100);
    fade.skip(50); // time passes with nothing to fade
    EXPECT_NEAR(fade.currentGain(), mix::Fade::gainAt(0.5), 1e-12);
    EXPECT_FALSE(fade.isComplete());
    fade.skip(1000);
    EXPECT_TRUE(fade.isComplete());
    EXPECT_EQ(fade.currentGain(), 0.0);

    // A quicker fade started during a slow one goes on from where that one is.
    fade.start(100);
    fade.skip(50);
    const double halfway = fade.currentGain();
    fade.start(10);
    EXPECT_DOUBLE_EQ(fade.currentGain(), halfway);
    fade.skip(5);
    EXPECT_NEAR(fade.currentGain(), halfway * mix::Fade::gainAt(0.5), 1e-12);
    fade.skip(5);
    EXPECT_EQ(fade.currentGain(), 0.0);
    fade.start(10); // from silence: stays silent
    EXPECT_EQ(fade.currentGain(), 0.0);

    fade.reset();
    buffer.assign(8, 0.5f);
    fade.apply(buffer.data(), 4, 2);
    EXPECT_EQ(buffer, std::vector<float>(8, 0.5f));
}

} // namespace
