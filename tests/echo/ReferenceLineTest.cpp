// SPDX-License-Identifier: MIT
// The line of played sound read back at fractional positions and other rates:
// a tone pushed in blocks reads back as the same tone wherever and however fast
// it is read (within -60 dB), a gap and what the line no longer holds read as
// silence, and the last sound is tracked for the pass-through.
#include "echo/ReferenceLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ReferenceLine, ReadsAToneBackAtAnyPositionAndStep)
{
    struct Case {
        const char* name;
        double inRate, outRate, freq, drift;
    };
    const Case cases[] = {
        {"same rate, fractional start", 16000, 16000, 1000, 0},
        {"drifting by 80 ppm", 16000, 16000, 3000, 80},
        {"44.1 kHz read at 8 kHz", 44100, 8000, 700, 0},
        {"48 kHz read at 16 kHz, drifting", 48000, 16000, 2500, -120},
        {"8 kHz read at 16 kHz", 8000, 16000, 1500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        echo::ReferenceLine line(size_t(c.inRate * 2));
        std::vector<float> block(1000);
        int64_t pos = 0;
        for (int b = 0; b < int(c.inRate / 1000); ++b) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = float(0.5 * std::sin(2 * M_PI * c.freq * double(pos + int64_t(i)) / c.inRate));
            line.push(block.data(), block.size(), pos);
            pos += int64_t(block.size());
        }
        const double step = c.inRate / c.outRate * (1 + c.drift * 1e-6);
        const double start = 0.3 * c.inRate + 0.37;
        std::vector<float> out(2000);
        line.read(start, step, out.data(), out.size());
        double err = 0, sig = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const double p = start + step * double(i);
            const double want = 0.5 * std::sin(2 * M_PI * c.freq * p / c.inRate);
            err += (out[i] - want) * (out[i] - want);
            sig += want * want;
        }
        EXPECT_LT(10 * std::log10(err / sig), -60.0);
    }
}

TEST(ReferenceLine, GapsAndForgottenFramesAreSilence)
{
    echo::ReferenceLine line(1000);
    std::vector<float> ones(100, 1.0f);
    line.push(ones.data(), ones.size(), 0);
    line.push(ones.data(), ones.size(), 500); // 100..500 never played
    EXPECT_EQ(line.end(), 600);
    EXPECT_EQ(line.lastSound(), 599);
    float v = 1;
    line.read(300.0, 1.0, &v, 1);
    EXPECT_NEAR(v, 0.0f, 1e-6);
    line.read(550.0, 1.0, &v, 1);
    EXPECT_NEAR(v, 1.0f, 1e-3);
    line.push(ones.data(), ones.size(), 2000); // the first block is now too far back
    line.read(50.0, 1.0, &v, 1);
    EXPECT_NEAR(v, 0.0f, 1e-6);
    line.read(700.0, 1.0, &v, 1); // the gap up to 2000 in a line of 1000
    EXPECT_NEAR(v, 0.0f, 1e-6);
}

} // namespace
