// SPDX-License-Identifier: MIT
// The gain ramp: a straight line from the old gain to the target that ends on
// it exactly, the same whatever the block sizes.
#include "dsp/GainRamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(GainRampTest, FadeOutEndsInSilenceWithoutASteps)
{
    for (size_t block : {1u, 7u, 1000u}) {
        SCOPED_TRACE(block);
        dsp::GainRamp ramp;
        std::vector<float> buf(2 * 3000, 1.0f);
        ramp.rampTo(0.0f, 2205);
        for (size_t at = 0; at < 3000; at += block)
            ramp.apply(buf.data() + at * 2, std::min(block, 3000 - at), 2);
        EXPECT_TRUE(ramp.isSilent());
        for (size_t i = 0; i < 3000; ++i) {
            EXPECT_EQ(buf[2 * i], buf[2 * i + 1]);
            if (i > 0) {
                EXPECT_LE(buf[2 * i - 2] - buf[2 * i], 1.0f / 2205 + 1e-6f);
            }
            if (i >= 2204) {
                EXPECT_EQ(buf[2 * i], 0.0f) << i;
            }
        }
        EXPECT_GT(buf[0], 0.999f);
    }
}

TEST(GainRampTest, AtRestOnOneLeavesFramesUntouched)
{
    dsp::GainRamp ramp(0.0f);
    ramp.rampTo(1.0f, 10);
    std::vector<float> buf(100, 0.3f);
    ramp.apply(buf.data(), 100, 1);
    EXPECT_FLOAT_EQ(buf[0], 0.03f);
    EXPECT_EQ(buf[9], 0.3f);
    EXPECT_EQ(buf[99], 0.3f);
    EXPECT_FALSE(ramp.isRamping());
    EXPECT_EQ(ramp.gain(), 1.0f);
}

} // namespace
