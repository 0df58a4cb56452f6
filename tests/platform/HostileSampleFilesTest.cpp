// SPDX-License-Identifier: MIT
// Sample files made to hurt: too short to be heard, too many channels, rates no
// sound card runs at. Each is refused at opening like a file that is not sound
// at all, with a reason naming it; those at the edges of what is played open.
// And a render plays the same file a thousand times from one decoding.
#include "platform/offline/DecodedSamples.h"
#include "platform/sndfile/SoundFileDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A 16-bit PCM WAV file of silence with whatever header values are asked for.
void writeWav(const fs::path& p, uint32_t rate, uint16_t channels, uint32_t frames)
{
    std::vector<char> h;
    auto u16 = [&](uint32_t x) { h.push_back(char(x & 0xFF)), h.push_back(char((x >> 8) & 0xFF)); };
    auto u32 = [&](uint32_t x) { u16(x & 0xFFFF), u16(x >> 16); };
    auto tag = [&](const char* t) { h.insert(h.end(), t, t + 4); };
    const uint32_t data = frames * channels * 2u;
    tag("RIFF"), u32(36 + data), tag("WAVE");
    tag("fmt "), u32(16), u16(1), u16(channels), u32(rate), u32(rate * channels * 2u), u16(channels * 2u), u16(16);
    tag("data"), u32(data);
    h.resize(h.size() + data, 0);
    std::ofstream(p, std::ios::binary).write(h.data(), static_cast<std::streamsize>(h.size()));
}

class HostileSampleFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-samples-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(HostileSampleFilesTest, RefusedAtOpeningWithTheirReason)
{
    const struct {
        const char* what;
        uint32_t rate;
        uint16_t channels;
        uint32_t frames;
        const char* refusal; // nullptr: opens
    } cases[] = {
        {"no frames", 44100, 1, 0, "10 ms"},
        {"one frame", 44100, 1, 1, "10 ms"},
        {"just under 10 ms", 44100, 1, 440, "10 ms"},
        {"10 ms", 44100, 1, 441, nullptr},
        {"1024 channels", 44100, 1024, 10, "channels"},
        {"9 channels", 44100, 9, 4410, "channels"},
        {"8 channels", 44100, 8, 4410, nullptr},
        {"2^31-1 Hz", 2147483647u, 1, 100, "Hz"},
        {"7999 Hz", 7999, 1, 4000, "Hz"},
        {"8 kHz", 8000, 1, 80, nullptr},
        {"384 kHz", 384000, 1, 3840, nullptr},
        {"384001 Hz", 384001, 1, 4000, "Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "odd.wav";
        writeWav(p, c.rate, c.channels, c.frames);
        platform::Error error;
        auto decoder = platform::sndfile::SoundFileDecoder::open(p.string(), 44100, 1, &error);
        if (c.refusal) {
            EXPECT_FALSE(decoder);
            EXPECT_NE(error.localizedDescription.find("odd.wav"), std::string::npos) << error.localizedDescription;
            EXPECT_NE(error.localizedDescription.find(c.refusal), std::string::npos) << error.localizedDescription;
        } else {
            ASSERT_TRUE(decoder) << error.localizedDescription;
            std::vector<float> out(100000);
            EXPECT_GT(decoder->read(out.data(), out.size()), 0u);
        }
    }
}

TEST_F(HostileSampleFilesTest, ARenderDecodesEachFileOnce)
{
    const fs::path shortest = dir / "tick.wav", refused = dir / "empty.wav";
    writeWav(shortest, 48000, 2, 480); // 10 ms, resampled and mixed down
    writeWav(refused, 44100, 1, 0);
    platform::offline::DecodedSamples samples(44100);
    using Result = platform::offline::DecodedSamples::Result;
    for (int play = 0; play < 1000; ++play) {
        Result result{};
        platform::Error error;
        auto sound = samples.get(shortest.string(), &error, &result);
        ASSERT_EQ(result, Result::Decoded) << error.localizedDescription;
        EXPECT_NEAR(static_cast<double>(sound->frames.size()), 441.0, 2.0);
        EXPECT_FALSE(samples.get(refused.string(), &error, &result));
        EXPECT_EQ(result, Result::Refused);
        EXPECT_NE(error.localizedDescription.find("empty.wav"), std::string::npos);
    }
    EXPECT_EQ(samples.decodes(), 2u);
}

TEST_F(HostileSampleFilesTest, KeptSoundsStayWithinTheirBudget)
{
    // Three files of one second each (176 kB decoded) and a budget that holds two.
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        writeWav(dir / name, 44100, 1, 44100);
    platform::offline::DecodedSamples samples(44100, 400 * 1024);
    using Result = platform::offline::DecodedSamples::Result;
    Result result{};
    for (int round = 0; round < 3; ++round)
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            EXPECT_TRUE(samples.get((dir / name).string(), nullptr, &result));
            EXPECT_LE(samples.bytesKept(), 400u * 1024u);
        }
    EXPECT_GT(samples.decodes(), 3u) << "the budget made room by letting sounds go";

    // A file longer than half the budget is streamed by its player instead.
    writeWav(dir / "long.wav", 44100, 1, 44100 * 2);
    EXPECT_FALSE(samples.get((dir / "long.wav").string(), nullptr, &result));
    EXPECT_EQ(result, Result::TooLong);
}

} // namespace
