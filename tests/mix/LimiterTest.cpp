// SPDX-License-Identifier: MIT
// The master limiter on a table of signals: what must pass untouched does so
// bit for bit, nothing ever leaves beyond the ceiling, and the gain comes back
// to exactly 1.0 once the loud part has gone.
#include "mix/Limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A deterministic noise in -1 .. 1.
struct Lcg {
    uint32_t s = 12345;
    float next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(s)) / 2147483648.0f;
    }
};

using Signal = std::function<float(size_t frame, int channel)>;

std::vector<float> make(const Signal& f, size_t frames, int channels)
{
    std::vector<float> v(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = f(i, c);
    return v;
}

// Runs the signal through a limiter in blocks of the given size, then as many
// frames of silence as its latency, and returns what came out aligned with the
// input (the delay taken off).
std::vector<float> limit(const std::vector<float>& in, int channels, size_t block, float* lastGain = nullptr)
{
    mix::Limiter limiter(channels, kRate);
    const size_t l = static_cast<size_t>(limiter.latencyFrames());
    std::vector<float> buf = in;
    buf.resize(in.size() + l * static_cast<size_t>(channels), 0.0f);
    const size_t frames = buf.size() / static_cast<size_t>(channels);
    for (size_t at = 0; at < frames; at += block)
        limiter.process(buf.data() + at * static_cast<size_t>(channels), std::min(block, frames - at));
    if (lastGain)
        *lastGain = limiter.gain();
    return std::vector<float>(buf.begin() + static_cast<std::ptrdiff_t>(l * static_cast<size_t>(channels)), buf.end());
}

float peak(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

bool sameBits(const float* a, const float* b, size_t n)
{
    return std::memcmp(a, b, n * sizeof(float)) == 0;
}

struct Case {
    std::string name;
    int channels;
    size_t frames;
    Signal signal;
    // Frames from this one on are quiet again and must come out untouched (SIZE_MAX: none).
    size_t quietFrom;
};

std::vector<Case> cases()
{
    const float t = mix::Limiter::threshold();
    auto lcg = std::make_shared<Lcg>();
    std::vector<Case> v;
    // Noise just under the threshold: nothing to do.
    v.push_back({"NoiseBelowThreshold", 2, kRate, [t, lcg](size_t, int) { return lcg->next() * t * 0.99999f; }, 0});
    // Full-scale square wave, 100 Hz-ish, for a second, then quiet noise.
    v.push_back({"FullScaleSquare", 2, 3 * kRate,
                 [](size_t i, int) {
                     if (i >= kRate)
                         return 0.25f * std::sin(static_cast<float>(i) * 0.01f);
                     return (i / 220) % 2 ? 1.0f : -1.0f;
                 },
                 2 * kRate});
    // A +6 dBFS burst of a sine inside a quiet sine.
    v.push_back({"Burst6dBOverFullScale", 1, 3 * kRate,
                 [](size_t i, int) {
                     const float a = (i >= kRate / 2 && i < kRate) ? 2.0f : 0.5f;
                     return a * static_cast<float>(std::sin(2.0 * kPi * 440.0 * static_cast<double>(i) / kRate));
                 },
                 2 * kRate});
    // Alternating extremes at the highest frequency, on both channels in opposite phase.
    v.push_back({"AlternatingExtremes", 2, kRate,
                 [](size_t i, int c) { return ((i + static_cast<size_t>(c)) % 2) ? 1.0f : -1.0f; }, SIZE_MAX});
    // A single full-scale click in silence: the gain must already be down when it comes out.
    v.push_back({"SingleClick", 1, 2 * kRate, [](size_t i, int) { return i == 1000 ? -1.0f : 0.0f; }, kRate});
    // Hostile values: huge numbers, infinities and NaN in otherwise quiet noise.
    v.push_back({"HugeAndNotFinite", 2, kRate,
                 [lcg](size_t i, int c) {
                     switch (i % 5000) {
                     case 100: return c ? 1e30f : -1e30f;
                     case 200: return std::numeric_limits<float>::infinity();
                     case 300: return std::numeric_limits<float>::quiet_NaN();
                     default: return lcg->next() * 0.5f;
                     }
                 },
                 SIZE_MAX});
    return v;
}

TEST(LimiterTest, TableOfSignals)
{
    const float ceiling = mix::Limiter::ceiling();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<float> in = make(c.signal, c.frames, c.channels);
        float lastGain = 0.0f;
        const std::vector<float> out = limit(in, c.channels, 512, &lastGain);
        ASSERT_EQ(out.size(), in.size());
        for (float s : out)
            ASSERT_TRUE(std::isfinite(s));
        EXPECT_LE(peak(out), ceiling);
        // Where the input was quiet all along, or is quiet again after the release,
        // the gain is exactly 1.0: the frames come out bit for bit.
        if (c.quietFrom != SIZE_MAX) {
            const size_t from = c.quietFrom * static_cast<size_t>(c.channels);
            EXPECT_TRUE(sameBits(out.data() + from, in.data() + from, in.size() - from));
            EXPECT_EQ(lastGain, 1.0f);
        }
        // Where something was too loud (not absurdly), the limiter did not simply silence it.
        if (peak(in) > ceiling && peak(in) < 100.0f) {
            EXPECT_GT(peak(out), mix::Limiter::threshold());
        }
    }
}

TEST(LimiterTest, BlockSizesDoNotChangeABit)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<float> in = make(c.signal, c.frames, c.channels);
        const std::vector<float> whole = limit(in, c.channels, in.size());
        for (size_t block : {1u, 63u, 64u, 131u, 132u, 133u, 4096u, 65536u}) {
            const std::vector<float> split = limit(in, c.channels, block);
            EXPECT_TRUE(sameBits(whole.data(), split.data(), whole.size())) << "block " << block;
        }
    }
}

TEST(LimiterTest, GainRampsDownBeforeAPeakAndNeverSteps)
{
    // A peak after silence: the gain must be lowered gradually over the
    // look-ahead, so no frame before the peak jumps.
    mix::Limiter limiter(1, kRate);
    const size_t l = static_cast<size_t>(limiter.latencyFrames());
    std::vector<float> gains;
    std::vector<float> buf(1);
    for (size_t i = 0; i < 4 * l; ++i) {
        buf[0] = i == 2 * l ? 4.0f : 0.1f;
        limiter.process(buf.data(), 1);
        gains.push_back(limiter.gain());
    }
    const float lowest = *std::min_element(gains.begin(), gains.end());
    EXPECT_LT(lowest, 0.3f);
    for (size_t i = 1; i < gains.size(); ++i)
        EXPECT_LE(std::fabs(gains[i] - gains[i - 1]), (1.0f - lowest) / static_cast<float>(l) + 1e-6f) << i;
}

TEST(LimiterTest, ResetForgetsEverything)
{
    mix::Limiter limiter(2, kRate);
    std::vector<float> loud(2000, 3.0f);
    limiter.process(loud.data(), 1000);
    limiter.reset();
    Lcg lcg;
    std::vector<float> in(2 * 4000);
    for (float& s : in)
        s = lcg.next() * 0.5f;
    std::vector<float> out = in;
    limiter.process(out.data(), 4000);
    const size_t l = static_cast<size_t>(limiter.latencyFrames()) * 2;
    EXPECT_TRUE(sameBits(out.data() + l, in.data(), in.size() - l));
    EXPECT_EQ(limiter.gain(), 1.0f);
}

} // namespace
