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

// A 16-bit WAV header with the values given and bytes of silence after it.
std::string wavHeader(uint32_t rate, uint16_t channels, uint32_t dataBytes)
{
    std::string h;
    auto u16 = [&](uint32_t x) { h += char(x & 0xFF), h += char((x >> 8) & 0xFF); };
    auto u32 = [&](uint32_t x) { u16(x & 0xFFFF), u16(x >> 16); };
    h += "RIFF", u32(36 + dataBytes), h += "WAVEfmt ", u32(16), u16(1), u16(channels), u32(rate);
    u32(rate * channels * 2u), u16(channels * 2u), u16(16), h += "data", u32(dataBytes);
    return h + std::string(dataBytes, '\0');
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
        // A window of 2^31 Hz x 1024 channels read at once would be 440 GB.
        {"2^31-1 Hz and 1024 channels", [](const std::string& p) { writeFile(p, wavHeader(2147483647u, 1024, 8192)); },
         true, true, -100.0},
        {"a header and no frames", [](const std::string& p) { writeFile(p, wavHeader(8000, 2, 0)); }, true, false, 0},
        {"not a sound file", [](const std::string& p) { writeFile(p, "notes\n"); }, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.filePath("take.wav").toStdString();
        c.make(path);
        std::vector<float> levels;
        platform::Error error;
        ASSERT_EQ(platform::sndfile::LevelStripReader::read(path, 48, &levels, &error), c.reads)
            << error.localizedDescription;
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
        }
    }
}
