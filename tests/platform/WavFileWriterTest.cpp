// SPDX-License-Identifier: MIT
// The render's WAV writer read back by libsndfile and by SoX: exact samples,
// both sample formats, the switch from WAV to RF64 at the 4 GiB a WAV header
// can count, and an eight-hour render's length. Long files are written as
// silence, which the writer leaves as holes, so they take no disk space and
// little time.
#include "platform/offline/WavFileWriter.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::offline::WavFileWriter;

namespace {

class WavFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-wav-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes frames of silence (in large blocks) then the given frames.
    fs::path write(const std::string& name, WavFileWriter::Sample sample, uint64_t silentFrames,
                   const std::vector<float>& frames = {})
    {
        const fs::path p = dir / name;
        const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        WavFileWriter w(fd, 44100, sample);
        const std::vector<float> silence(1u << 22, 0.0f);
        for (uint64_t done = 0; done < silentFrames;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(silence.size(), silentFrames - done));
            EXPECT_TRUE(w.write(silence.data(), n)) << w.error();
            done += n;
        }
        if (!frames.empty()) {
            EXPECT_TRUE(w.write(frames.data(), frames.size())) << w.error();
        }
        EXPECT_TRUE(w.finish()) << w.error();
        EXPECT_EQ(w.framesWritten(), silentFrames + frames.size());
        ::close(fd);
        return p;
    }

    // What SoX says of the file: its sample count, and whether it warned.
    static std::pair<long long, std::string> soxSamples(const fs::path& p)
    {
        const std::string cmd = "soxi -s '" + p.string() + "' 2>&1";
        FILE* f = ::popen(cmd.c_str(), "r");
        std::string out;
        std::array<char, 256> buf{};
        while (f && std::fgets(buf.data(), buf.size(), f))
            out += buf.data();
        if (f)
            ::pclose(f);
        long long n = -1;
        std::sscanf(out.c_str(), "%lld", &n);
        return {n, out};
    }

    static bool haveSox() { return std::system("command -v soxi >/dev/null 2>&1") == 0; }

    fs::path dir;
};

TEST_F(WavFileWriterTest, ReadsBackExactlyInBothFormats)
{
    std::vector<float> frames;
    for (int i = 0; i < 1001; ++i) // odd: the 16-bit data needs its pad byte
        frames.push_back(static_cast<float>(std::sin(i * 0.05)) * 0.9f);
    frames.push_back(1.5f); // beyond full scale: kept in float, clipped in 16-bit
    frames.push_back(-1.5f);
    frames.push_back(0.0f);

    for (const auto sample : {WavFileWriter::Sample::Float32, WavFileWriter::Sample::Int16}) {
        const bool isFloat = sample == WavFileWriter::Sample::Float32;
        SCOPED_TRACE(isFloat ? "float" : "16-bit");
        const fs::path p = write(isFloat ? "f.wav" : "s.wav", sample, 0, frames);
        SF_INFO info{};
        SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | (isFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16));
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 1);
        ASSERT_EQ(info.frames, static_cast<sf_count_t>(frames.size()));
        std::vector<float> back(frames.size());
        sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        ASSERT_EQ(sf_readf_float(f, back.data(), info.frames), info.frames);
        sf_close(f);
        for (size_t i = 0; i < frames.size(); ++i) {
            const float want = isFloat ? frames[i] : std::clamp(frames[i], -1.0f, 1.0f);
            // 16-bit: written at 32767 to full scale, read back over 32768.
            ASSERT_NEAR(back[i], want, isFloat ? 0.0f : 2.0f / 32768) << "frame " << i;
        }
        EXPECT_EQ(fs::file_size(p) % 2, 0u) << "chunks end on an even byte";
        if (haveSox()) {
            const auto [n, said] = soxSamples(p);
            EXPECT_EQ(n, static_cast<long long>(frames.size())) << said;
            EXPECT_EQ(said.find("WARN"), std::string::npos) << said;
        }
    }
}

TEST_F(WavFileWriterTest, BecomesRf64OnlyPastWhatAWavHeaderCounts)
{
    // The largest float file a WAV header can describe: its RIFF size field,
    // the file's length less 8 bytes, at 2^32 - 1 (rounded down to a frame).
    const uint64_t header = WavFileWriter::headerBytes(WavFileWriter::Sample::Float32);
    const uint64_t most = (0xFFFFFFFFull + 8 - header) / 4;
    const struct {
        const char* name;
        uint64_t frames;
        int type;
    } cases[] = {{"most.wav", most, SF_FORMAT_WAV}, {"past.wav", most + 1, SF_FORMAT_RF64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = write(c.name, WavFileWriter::Sample::Float32, c.frames - 1, {0.25f});
        SF_INFO info{};
        SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.type);
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(c.frames));
        float last = 0;
        sf_seek(f, -1, SEEK_END);
        EXPECT_EQ(sf_readf_float(f, &last, 1), 1);
        EXPECT_EQ(last, 0.25f);
        sf_close(f);
        fs::remove(p);
    }
}

TEST_F(WavFileWriterTest, AnEightHourFloatRenderReadsBackAsEightHours)
{
    const uint64_t frames = 8ull * 3600 * 44100;
    const fs::path p = write("night.wav", WavFileWriter::Sample::Float32, frames - 3, {0.5f, -0.5f, 0.125f});
    EXPECT_GT(fs::file_size(p), 0x100000000ull);

    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "silence is left as holes";

    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(frames));
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    float tail[3] = {};
    sf_seek(f, -3, SEEK_END);
    EXPECT_EQ(sf_readf_float(f, tail, 3), 3);
    sf_close(f);
    EXPECT_EQ(tail[0], 0.5f);
    EXPECT_EQ(tail[2], 0.125f);

    // SoX takes minutes over an RF64 file of this length (it reads it through),
    // so its reading is measured by bench/compare-render.sh; here, the header
    // it reads: RF64 with the 64-bit sizes in ds64, the 32-bit ones saturated.
    std::ifstream in(p, std::ios::binary);
    unsigned char h[64] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    auto u32 = [&](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24; };
    auto u64 = [&](int at) { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; };
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RF64");
    EXPECT_EQ(u32(4), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 12), 4), "ds64");
    EXPECT_EQ(u64(20), fs::file_size(p) - 8);
    EXPECT_EQ(u64(28), frames * 4);
    EXPECT_EQ(u64(36), frames);
}

} // namespace
