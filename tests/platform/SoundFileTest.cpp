// SPDX-License-Identifier: MIT
// SoundFileDecoder: rates and channel counts converted with the right length
// and level, and unreadable files refused with a description naming them.
#include "TestAudio.h"
#include "platform/sndfile/SoundFileDecoder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace platform::sndfile;

using namespace testaudio;

namespace {

// Reads `step` frames at a time until a read returns 0. Only the `n * outChannels` samples each
// read reports are kept, so a short last read adds just its own frames. A decoder that returned 0
// in the middle of a file would end the output there, which is why the callers check `failed()`
// separately.
std::vector<float> decodeAll(SoundFileDecoder& d, size_t step)
{
    std::vector<float> out;
    std::vector<float> buf(step * static_cast<size_t>(d.outChannels()));
    for (size_t n; (n = d.read(buf.data(), step)) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n * static_cast<size_t>(d.outChannels())));
    return out;
}

// One test case: a tone is written at fileRate Hz with fileChannels channels, then decoded at
// outRate Hz with outChannels channels.
struct Conversion {
    int fileRate;
    int fileChannels;
    int outRate;
    int outChannels;
};

class SoundFileConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(SoundFileConversion, KeepsLengthLevelAndTone)
{
    const Conversion c = GetParam();
    QTemporaryDir dir;
    const std::string path = dir.filePath("tone.wav").toStdString();
    const double seconds = 0.5;
    // Distinct levels per channel show how channels are mapped.
    const std::vector<float> amps { 0.6f, 0.2f };
    writeToneWav(path, c.fileRate, c.fileChannels, seconds, 440, amps);

    platform::Error error;
    auto d = SoundFileDecoder::open(path, c.outRate, c.outChannels, &error);
    ASSERT_TRUE(d) << error.localizedDescription;
    EXPECT_NEAR(d->durationSeconds(), seconds, 1e-3);
    EXPECT_EQ(d->fileRate(), c.fileRate);
    EXPECT_EQ(d->fileChannels(), c.fileChannels);

    // An odd step size crosses the decoder's internal chunks at awkward places.
    const std::vector<float> out = decodeAll(*d, 333);
    EXPECT_FALSE(d->failed());
    // The frame count should equal seconds × outRate within 2 frames. For example, 22050x1 to
    // 44100x1 expects 0.5 × 44100 = 22050 frames.
    const long long frames = static_cast<long long>(out.size()) / c.outChannels;
    EXPECT_NEAR(static_cast<double>(frames), seconds * c.outRate, 2.0);

    // The expected level follows the channel mapping. Equal channel counts keep each channel's own
    // level. Stereo down to mono averages the two, so (0.6 + 0.2) / 2 = 0.4. Mono up to stereo
    // puts amps[0] on every channel.
    for (int k = 0; k < c.outChannels; ++k) {
        float expected;
        if (c.fileChannels == c.outChannels)
            expected = amps[static_cast<size_t>(k)];
        else if (c.outChannels == 1)
            expected = (amps[0] + amps[1]) / 2;
        else
            expected = amps[0];
        // The middle of the tone, clear of the resampler's edges.
        const auto x = channel(out, c.outChannels, k, static_cast<size_t>(frames / 5), static_cast<size_t>(frames * 4 / 5));
        // A sine of peak A has an RMS of A/√2, so 0.6 gives about 0.424. The tolerance is 1% of
        // the level plus a small floor.
        EXPECT_NEAR(rms(x), expected / std::sqrt(2.0), 0.01 * expected + 2e-4) << "channel " << k;
        // The energy at 440 Hz must be at least 20 times the energy at 1000 Hz in the same
        // stretch, so the tone is still a clean 440 Hz after conversion.
        EXPECT_GT(goertzel(x, c.outRate, 440), 20 * goertzel(x, c.outRate, 1000)) << "channel " << k;
    }

    // A second pass after rewind gives the same frames.
    ASSERT_TRUE(d->rewind());
    const std::vector<float> again = decodeAll(*d, 4096);
    // Rewinding and reading in steps of 4096 instead of 333 must give the same samples exactly,
    // not just approximately.
    ASSERT_EQ(again.size(), out.size());
    EXPECT_EQ(again, out);
}

// The name generator builds case names such as "8000x1_to_44100x2". They use only letters, digits
// and underscores, as gtest parameter names require.
INSTANTIATE_TEST_SUITE_P(Rates, SoundFileConversion,
                         ::testing::Values(Conversion { 8000, 1, 44100, 2 }, Conversion { 8000, 2, 44100, 2 },
                                           Conversion { 22050, 2, 44100, 2 }, Conversion { 22050, 1, 44100, 1 },
                                           Conversion { 44100, 1, 44100, 2 }, Conversion { 44100, 2, 44100, 1 },
                                           Conversion { 44100, 2, 44100, 2 }, Conversion { 48000, 2, 44100, 2 },
                                           Conversion { 48000, 1, 44100, 2 }, Conversion { 44100, 2, 8000, 1 }),
                         [](const ::testing::TestParamInfo<Conversion>& info) {
                             const Conversion& c = info.param;
                             return std::to_string(c.fileRate) + "x" + std::to_string(c.fileChannels) + "_to_"
                                 + std::to_string(c.outRate) + "x" + std::to_string(c.outChannels);
                         });

TEST(SoundFileDecoder, ShortDataChunkGivesTheFramesThatArePresent)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("cut.wav").toStdString();
    writeToneWav(path, 8000, 1, 1.0, 440, { 0.5f });
    // The header still promises a second; only a tenth of it is there.
    std::string bytes = readFile(path);
    const WavLayout l = readLayout(path);
    // The file keeps only 1600 data bytes. The expected 800 frames count two bytes per mono frame,
    // and decodeAll reads them as 500 frames, then 300, then a read of 0.
    bytes.resize(static_cast<size_t>(l.dataStart) + 1600);
    writeFile(path, bytes);

    platform::Error error;
    auto d = SoundFileDecoder::open(path, 8000, 1, &error);
    ASSERT_TRUE(d) << error.localizedDescription;
    const auto out = decodeAll(*d, 500);
    EXPECT_EQ(out.size(), 800u);
}

struct BadFile {
    const char* name;
    const char* contents; // nullptr: the file is not created
    const char* expected;
};

TEST(SoundFileDecoder, RefusesUnreadableFilesWithADescriptionNamingThem)
{
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.wav").toStdString();
    writeToneWav(good, 8000, 2, 0.2, 440, { 0.5f });
    // The first 20 bytes of a valid file form a header that stops short.
    const std::string header20 = readFile(good).substr(0, 20);

    const BadFile cases[] = {
        { "empty.wav", "", "is empty" },
        { "short-header.wav", header20.c_str(), "is not a sound file" },
        { "notes.wav", "These are my notes, not a sound.\nSecond line.\n", "is not a sound file" },
        { "missing.wav", nullptr, "could not be opened" },
    };
    for (const BadFile& c : cases) {
        const std::string path = dir.filePath(c.name).toStdString();
        if (c.contents)
            writeFile(path, std::string(c.contents, c.contents == header20.c_str() ? 20 : std::strlen(c.contents)));
        platform::Error error;
        auto d = SoundFileDecoder::open(path, 44100, 2, &error);
        EXPECT_FALSE(d) << c.name;
        EXPECT_NE(error.localizedDescription.find(c.expected), std::string::npos)
            << c.name << ": " << error.localizedDescription;
        // Every case's description must contain the file name as well as the expected phrase.
        EXPECT_NE(error.localizedDescription.find(c.name), std::string::npos) << error.localizedDescription;
    }

    platform::Error error;
    // A directory path is refused too. Only a non-empty description is required here, with no
    // particular wording.
    EXPECT_FALSE(SoundFileDecoder::open(dir.path().toStdString(), 44100, 2, &error));
    EXPECT_FALSE(error.localizedDescription.empty());
}

// A float file's NaN and infinities are silence, its overs are kept up to 80 dB
// past full scale, on every path: straight through, mixed down, resampled.
TEST(SoundFileDecoder, FloatSamplesThatAreNotNumbersBecomeSilence)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("float.wav").toStdString();
    SF_INFO info {};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    // The seven values cycle over 16000 samples. Seven is odd, so each of the two channels
    // receives every value in turn.
    const float odd[] = {std::nanf(""), INFINITY, -INFINITY, 3e38f, -3e38f, 2.0f, 0.5f};
    std::vector<float> samples(8000 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = odd[i % std::size(odd)];
    sf_writef_float(f, samples.data(), 8000);
    sf_close(f);

    const struct {
        int rate;
        int channels;
    } uses[] = {{8000, 2}, {8000, 1}, {44100, 2}, {48000, 1}};
    for (const auto& use : uses) {
        SCOPED_TRACE(std::to_string(use.rate) + " Hz, " + std::to_string(use.channels) + " channels");
        platform::Error error;
        auto d = SoundFileDecoder::open(path, use.rate, use.channels, &error);
        ASSERT_TRUE(d) << error.localizedDescription;
        const auto out = decodeAll(*d, 1000);
        ASSERT_FALSE(out.empty());
        float loudest = 0;
        for (float s : out) {
            // The ASSERT stops at the first NaN or infinity instead of reporting every one.
            ASSERT_TRUE(std::isfinite(s));
            loudest = std::max(loudest, std::fabs(s));
        }
        // On the straight path the 2.0 samples alone reach exactly 2.0, which does not pass. So
        // ±3e38 must come through larger than 2 while staying finite and under 1e5.
        EXPECT_GT(loudest, 2.0f); // overs are kept...
        EXPECT_LT(loudest, 1e5f); // ...within reason
    }
}

} // namespace
