// SPDX-License-Identifier: MIT
// The level outline behind the pictures: bounded however long the input, no
// loud moment lost in merging, and a moment drawn where it happened.
#include "recorder/LevelEnvelope.h"

#include <gtest/gtest.h>

namespace {

TEST(LevelEnvelope, KeepsAtMostTwiceTheColumnsAndEveryPeak)
{
    struct Case {
        int64_t values;
        int64_t spikeAt;
    };
    // Counts straddle 32 and 64 values, with the spike at the first, a middle or the last value,
    // so merging is tried before, at and far past twice the columns.
    for (Case c : {Case {5, 2}, Case {64, 63}, Case {65, 0}, Case {1000, 999}, Case {288000, 123457}}) {
        SCOPED_TRACE(std::to_string(c.values) + " values");
        LevelEnvelope envelope(32);
        for (int64_t i = 0; i < c.values; ++i)
            envelope.add(i == c.spikeAt ? -3.0f : -60.0f);
        EXPECT_LE(envelope.size(), 64u);
        EXPECT_EQ(envelope.count(), c.values);
        EXPECT_GE(envelope.size(), std::min<size_t>(size_t(c.values), 32u));
        // The spike's column by integer division: with 16 values a column, value 999 lands in
        // column 62.
        const size_t column = size_t(c.spikeAt / envelope.valuesPerColumn());
        EXPECT_FLOAT_EQ(envelope.maxAt(column), -3.0f);
        float others = -100;
        for (size_t k = 0; k < envelope.size(); ++k)
            if (k != column)
                others = std::max(others, envelope.maxAt(k));
        EXPECT_FLOAT_EQ(others, -60.0f);
        // Only a column that merged several values can have a mean strictly between the floor and
        // the spike.
        if (envelope.valuesPerColumn() > 1) {
            EXPECT_GT(envelope.meanAt(column), -60.0f);
            EXPECT_LT(envelope.meanAt(column), -3.0f);
        }
    }
}

TEST(LevelEnvelope, DrawsAMomentWhereItHappened)
{
    LevelEnvelope envelope(100);
    const int64_t n = 36000; // an hour of 100 ms windows
    for (int64_t i = 0; i < n; ++i)
        envelope.add(i >= n * 3 / 4 && i < n * 3 / 4 + 10 ? 0.0f : -50.0f);
    for (size_t width : {7u, 200u, 1600u}) {
        const std::vector<float> px = envelope.maxima(width);
        ASSERT_EQ(px.size(), width);
        size_t loud = 0;
        for (size_t x = 0; x < width; ++x)
            if (px[x] > -1.0f) {
                loud = x;
                break;
            }
        // The tolerance is a pixel and a half plus 1%: at 7 pixels it is 0.224, and the first loud
        // pixel, 5, sits at 0.714.
        EXPECT_NEAR(double(loud) / double(width), 0.75, 1.5 / double(width) + 0.01) << width << " pixels";
    }
    // An envelope given no values yields no pixels at any width.
    EXPECT_TRUE(LevelEnvelope(10).maxima(50).empty());
}

} // namespace
