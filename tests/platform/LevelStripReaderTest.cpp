// SPDX-License-Identifier: MIT
// LevelStripReader: a take's strip has the columns asked for at the take's
// level; files that are not the recorder's own (any rate, channel count or
// container in the store, a stream whose length is unknown) give a strip or a
// reason, never a crash or an allocation the size of their claims.
#include "TestAudio.h"
#include "platform/sndfile/LevelStripReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace testaudio;

namespace {

// A second of 440 Hz at half scale in the container and encoding asked for.
void writeTone(const std::string& path, int format, int rate, int channels)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    std::vector<float> buf(size_t(rate) * size_t(channels));
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i / size_t(channels)) / rate));
    sf_writef_float(f, buf.data(), rate);
    sf_close(f);
}

// A 16-bit WAV header claiming dataBytes of sound, and present bytes of a loud square wave after it
// (as many as it claims unless told otherwise).
std::string wavHeader(uint32_t rate, uint16_t channels, uint32_t dataBytes, int64_t present = -1)
{
    std::string h;
    auto u16 = [&](uint32_t x) { h += char(x & 0xFF), h += char((x >> 8) & 0xFF); };
    auto u32 = [&](uint32_t x) { u16(x & 0xFFFF), u16(x >> 16); };
    h += "RIFF", u32(36 + dataBytes), h += "WAVEfmt ", u32(16), u16(1), u16(channels), u32(rate);
    u32(rate * channels * 2u), u16(uint32_t(channels) * 2u), u16(16), h += "data", u32(dataBytes);
    const size_t bytes = present < 0 ? dataBytes : size_t(present);
    for (size_t i = 0; i < bytes; ++i)
        h += char((i / 2 / 40) % 2 ? (i % 2 ? 0x40 : 0) : (i % 2 ? 0xC0 : 0));
    return h;
}

} // namespace

TEST(LevelStripReader, GivesTheColumnsAskedForOrAReason)
{
    QTemporaryDir dir;
    const double toneDb = 20.0 * std::log10(0.5 / std::sqrt(2.0));
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        bool reads;
        bool strip;          // levels are given (else: a take with no frames)
        double lowestDb;     // every column at least this loud (the tone fills the take)
    } cases[] = {
        {"a take of the recorder's format", [](const std::string& p) { writeTone(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2); },
         true, true, toneDb - 0.5},
        // Read as 16-bit integers, a float file's samples would be cut to 0.
        {"a float file at 96 kHz", [](const std::string& p) { writeTone(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1); },
         true, true, toneDb - 0.5},
        // libsndfile cannot tell the length of a cut Ogg stream (it says SF_COUNT_MAX) nor read a frame of it.
        {"a cut Ogg Vorbis stream",
         [](const std::string& p) {
             writeTone(p, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1);
             const std::string bytes = readFile(p);
             writeFile(p, bytes.substr(0, bytes.size() * 9 / 10));
         },
         true, false, 0},
        {"a header and no frames", [](const std::string& p) { writeFile(p, wavHeader(8000, 2, 0)); }, true, false, 0},
        {"not a sound file", [](const std::string& p) { writeFile(p, "notes\n"); }, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.filePath("take.wav").toStdString();
        c.make(path);
        platform::sndfile::LevelStripReader::Strip strip;
        platform::Error error;
        ASSERT_EQ(platform::sndfile::LevelStripReader::read(path, 48, &strip, &error), c.reads)
            << error.localizedDescription;
        const std::vector<float>& levels = strip.levels;
        if (!c.reads) {
            EXPECT_NE(error.localizedDescription.find("take.wav"), std::string::npos) << error.localizedDescription;
            continue;
        }
        if (!c.strip) {
            EXPECT_TRUE(levels.empty());
            continue;
        }
        ASSERT_EQ(levels.size(), 48u);
        for (float level : levels) {
            EXPECT_GE(level, c.lowestDb);
            EXPECT_LE(level, 0.0f);
        }
        if (c.lowestDb > -100.0) {
            EXPECT_NEAR(*std::max_element(levels.begin(), levels.end()), toneDb, 1.0);
            EXPECT_NEAR(strip.seconds, 1.0, 0.001) << "each tone is a second long";
        }
    }
}

// Headers that claim what no take is, each built here: refused before anything the size of their claims is
// allocated (a strip of nothing, no length), or, where the sound that is there can be read, that sound and
// its true length. The levels-only read agrees with the full one.
TEST(LevelStripReader, HostileHeadersAreRefusedOrReadForWhatTheyHold)
{
    QTemporaryDir dir;
    const struct {
        const char* what;
        std::string bytes;
        bool reads;
        double seconds; // when it reads
        const char* reason; // when it does not: a word of the reason
    } cases[] = {
        // A window of 2^31 Hz x 1024 channels read at once would be 440 GB; with 8 channels, 1.6 GB.
        {"2,000,000,000 Hz and 1024 channels", wavHeader(2000000000u, 1024, 4096), false, 0, "rate"},
        {"2,000,000,000 Hz and 8 channels", wavHeader(2000000000u, 8, 4096), false, 0, "rate"},
        {"a rate over 384 kHz", wavHeader(400000, 2, 4096), false, 0, "rate"},
        {"a rate of 7999 Hz", wavHeader(7999, 2, 4096), false, 0, "rate"},
        {"a rate of 0", wavHeader(0, 2, 4096), false, 0, ""},
        {"1024 channels", wavHeader(8000, 1024, 4096), false, 0, "channels"},
        {"9 channels", wavHeader(8000, 9, 4096), false, 0, "channels"},
        {"0 channels", wavHeader(8000, 0, 4096), false, 0, ""},
        {"garbage", std::string("\x13\x37garbage that is no sound file at all, over and over\xff\xfe", 52), false, 0, ""},
        {"a header cut in the middle", wavHeader(8000, 2, 32000).substr(0, 30), false, 0, ""},
        {"truncated data: a second claimed, a quarter there", wavHeader(8000, 2, 32000, 8000), true, 0.25, ""},
        {"a data size past the file", wavHeader(8000, 2, 0xFFFFFF00u, 16000), true, 0.5, ""},
        {"an odd byte of data", wavHeader(8000, 2, 1), true, 0.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.filePath("take.wav").toStdString();
        writeFile(path, c.bytes);
        platform::sndfile::LevelStripReader::Strip strip;
        platform::Error error;
        const bool reads = platform::sndfile::LevelStripReader::read(path, 48, &strip, &error);
        ASSERT_EQ(reads, c.reads) << error.localizedDescription;
        std::vector<float> levels {1.0f};
        platform::Error levelsError;
        EXPECT_EQ(platform::sndfile::LevelStripReader::read(path, 48, &levels, &levelsError), c.reads);
        EXPECT_EQ(levels, strip.levels);
        if (!c.reads) {
            EXPECT_TRUE(strip.levels.empty());
            EXPECT_EQ(strip.seconds, 0.0);
            EXPECT_NE(error.localizedDescription.find("take.wav"), std::string::npos) << error.localizedDescription;
            EXPECT_NE(error.localizedDescription.find(c.reason), std::string::npos) << error.localizedDescription;
            continue;
        }
        EXPECT_NEAR(strip.seconds, c.seconds, 0.001);
        if (c.seconds > 0) {
            ASSERT_EQ(strip.levels.size(), 48u);
            EXPECT_GT(*std::max_element(strip.levels.begin(), strip.levels.end()), -10.0f) << "the square wave shows";
        }
    }
}
