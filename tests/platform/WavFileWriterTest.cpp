// SPDX-License-Identifier: MIT
// The one WAV writer, read back by libsndfile and by SoX: exact samples in every
// format it writes (the render's float and 16-bit mono, the takes' 16-bit
// stereo), the render's files byte for byte as they have always been, the
// switch from WAV to RF64 (at the 4 GiB a WAV header can count, and at a small
// threshold while the file grows), a header that matches the data after every
// write and flush, exclusive creation, a whole-only file that has no name until
// it is closed, a refused write (a full disk, the file-size limit), discard and
// the forcing to disk. Long files are written as silence, which the writer
// leaves as holes, so they take no disk space and little time.
#include "platform/sndfile/WavFileWriter.h"
#include "platform/sndfile/WavFileWriterFactory.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::WriteMode;
using platform::sndfile::WavFileWriter;

namespace {

// What libsndfile makes of a file: frames, format, and every sample as float.
struct ReadBack {
    // True only when libsndfile opened the file; otherwise why holds the library's error text.
    bool opened = false;
    std::string why;
    SF_INFO info {};
    std::vector<float> samples;
};

// Opens for reading, sizes the buffer from the header's frame count and reads it all. A read that
// returns fewer frames than the header promises is recorded in why, so a header that overstates
// its data makes the tests' why checks fail.
ReadBack readBack(const fs::path& p)
{
    ReadBack r;
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &r.info);
    if (!f) {
        r.why = sf_strerror(nullptr);
        return r;
    }
    r.opened = true;
    r.samples.resize(static_cast<size_t>(r.info.frames * r.info.channels));
    // Normalised float reads put 16-bit samples on the scale sample / 32768, which the tests'
    // expected values use.
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    const sf_count_t got = sf_readf_float(f, r.samples.data(), r.info.frames);
    if (got != r.info.frames)
        r.why = "read " + std::to_string(got) + " of " + std::to_string(r.info.frames) + " frames";
    sf_close(f);
    return r;
}

// The frames the header promises are all there, no more: what a strict reader wants.
void expectHeaderMatchesFile(const fs::path& p, int64_t frames, int bytesPerFrame)
{
    std::ifstream in(p, std::ios::binary);
    // Only the first 128 bytes are read, so the data chunk header must start within them. A
    // shorter file leaves zeros there, and then no data chunk is found.
    std::vector<unsigned char> h(128);
    in.read(reinterpret_cast<char*>(h.data()), static_cast<std::streamsize>(h.size()));
    auto u32 = [&](size_t at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
    };
    auto u64 = [&](size_t at) { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; };
    // In RF64 the real sizes live in the ds64 chunk right after the 12-byte preamble. Its body
    // holds the RIFF size at offset 20 and the data size at 28, while the 32-bit fields hold
    // placeholders.
    const bool rf64 = std::string(reinterpret_cast<char*>(h.data()), 4) == "RF64";
    size_t pos = 12;
    uint64_t dataSize = 0, dataStart = 0, riff = rf64 ? u64(20) : u32(4);
    while (pos + 8 <= h.size()) {
        const std::string id(reinterpret_cast<char*>(h.data() + pos), 4);
        if (id == "data") {
            dataStart = pos + 8;
            dataSize = rf64 ? u64(28) : u32(pos + 4);
            break;
        }
        // Skips a chunk by its 32-bit size with no pad-byte step, so any chunks before data must
        // have even sizes.
        pos += 8 + u32(pos + 4);
    }
    ASSERT_GT(dataStart, 0u) << "no data chunk";
    EXPECT_EQ(dataSize, static_cast<uint64_t>(frames) * static_cast<uint64_t>(bytesPerFrame));
    const uint64_t size = fs::file_size(p);
    // The file must end exactly after the data and its pad byte, with nothing missing and nothing
    // trailing; a data size of 1001 must end at dataStart + 1002.
    EXPECT_EQ(size, dataStart + dataSize + (dataSize & 1));
    // The RIFF size counts everything after the 4-byte id and the 4-byte size field.
    EXPECT_EQ(riff, size - 8);
}

// What SoX says of a file: its length in frames, and any warning.
std::string soxSays(const fs::path& p)
{
    // soxi -s prints the length in samples per channel. Its stderr is merged so warnings land in
    // the same text. The path is single-quoted for the shell.
    const std::string cmd = "soxi -s '" + p.string() + "' 2>&1";
    FILE* f = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 256> buf {};
    // If popen fails, out stays empty, and the callers' atoll then gives 0, so the frame-count
    // check fails.
    while (f && std::fgets(buf.data(), buf.size(), f))
        out += buf.data();
    if (f)
        ::pclose(f);
    return out;
}

// Asks the shell whether soxi can be found; the SoX checks are skipped when it cannot.
bool haveSox() { return std::system("command -v soxi >/dev/null 2>&1") == 0; }

// Deterministic values: (i * 7919) % 2001 spans 0..2000, shifted to -1000..1000 and divided by
// 800. They run to ±1.25, so some lie beyond full scale and test the clamping on 16-bit output.
std::vector<float> someFloats(size_t samples)
{
    std::vector<float> v(samples);
    for (size_t i = 0; i < samples; ++i)
        v[i] = static_cast<float>(static_cast<int>((i * 7919) % 2001) - 1000) / 800.0f; // past full scale too
    return v;
}

std::vector<int16_t> someShorts(size_t samples)
{
    std::vector<int16_t> v(samples);
    // (i * 40503) % 65536 shifted down by 32768 covers the whole int16 range; i = 1 gives 7735.
    for (size_t i = 0; i < samples; ++i)
        v[i] = static_cast<int16_t>(static_cast<int>((i * 40503) % 65536) - 32768);
    return v;
}

// FNV-1a of a file's bytes.
uint64_t checksum(const fs::path& p)
{
    // 64-bit FNV-1a: each byte is xored in, then the hash is multiplied by the prime. Any changed
    // byte, header fields included, changes the sum.
    std::ifstream in(p, std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    char c;
    while (in.get(c)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Gives each test its own temporary folder, holding only what the test makes, and removes it with
// everything in it afterwards.
class WavFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-wav-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the buffer in place and returns it.
        dir = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir); }

    // A render: frames of silence (in large blocks), then the given frames, on
    // a descriptor the test owns.
    fs::path render(const std::string& name, WavFileWriter::Sample sample, uint64_t silentFrames,
                    const std::vector<float>& frames = {}, uint64_t silentAfter = 0)
    {
        const fs::path p = dir / name;
        // O_TRUNC overwrites any file of that name. The descriptor belongs to the test, which
        // closes it after finish.
        const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        WavFileWriter w(fd, 44100, sample);
        // Blocks of 2^22 silent mono frames (16 MiB of floats), so multi-gigabyte renders need
        // only a few hundred writes.
        const std::vector<float> silence(1u << 22, 0.0f);
        auto quiet = [&](uint64_t n) {
            for (uint64_t done = 0; done < n;) {
                // The last block is cut to the frames that remain.
                const size_t k = static_cast<size_t>(std::min<uint64_t>(silence.size(), n - done));
                EXPECT_TRUE(w.write(silence.data(), k)) << w.error();
                done += k;
            }
        };
        quiet(silentFrames);
        if (!frames.empty()) {
            EXPECT_TRUE(w.write(frames.data(), frames.size())) << w.error();
        }
        quiet(silentAfter);
        EXPECT_TRUE(w.finish()) << w.error();
        // framesWritten must count every frame passed in, the silence included.
        EXPECT_EQ(w.framesWritten(), static_cast<int64_t>(silentFrames + frames.size() + silentAfter));
        EXPECT_EQ(w.syncs(), 0) << "a render is flushed by its owner, once";
        ::close(fd);
        return p;
    }

    // Sorted names in the test folder, compared before and after an operation to show that nothing
    // was made or removed.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// Each case is written through create in uneven blocks and closed. libsndfile then checks it
// sample by sample, the header walk checks its sizes, and SoX checks it when present. The cases
// cover float and 16-bit output from float input, and 16-bit and float output from 16-bit input.
TEST_F(WavFileWriterTest, ReadsBackExactlyInEveryFormatItWrites)
{
    using S = WavFileWriter::Sample;
    const struct {
        const char* name;
        int rate, channels;
        S sample;
        bool fromShorts; // the takes' input; floats otherwise (the render's)
        size_t frames;
    } cases[] = {
        {"render float", 44100, 1, S::Float32, false, 1004},
        {"render 16-bit, odd: its pad byte", 44100, 1, S::Int16, false, 1001},
        {"take", 8000, 2, S::Int16, true, 3000},
        {"16-bit into float", 8000, 2, S::Float32, true, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / (std::string(c.name) + ".wav");
        platform::Error error;
        auto w = WavFileWriter::create(p, {c.rate, c.channels, c.sample}, WriteMode::InPlace, &error);
        ASSERT_TRUE(w) << error.localizedDescription;
        const size_t samples = c.frames * static_cast<size_t>(c.channels);
        const std::vector<float> floats = someFloats(samples);
        const std::vector<int16_t> shorts = someShorts(samples);
        // In uneven blocks, as a capture hands them over.
        for (size_t at = 0; at < c.frames;) {
            // Block sizes are 1 + at % 397: at 0 one frame, at 1 two, at 3 four, and so on, with
            // the last cut at c.frames.
            const size_t n = std::min<size_t>(c.frames - at, 1 + at % 397);
            const size_t s = at * static_cast<size_t>(c.channels);
            ASSERT_TRUE(c.fromShorts ? w->write(shorts.data() + s, n, &error) : w->write(floats.data() + s, n, &error))
                << error.localizedDescription;
            at += n;
        }
        ASSERT_TRUE(w->close(&error)) << error.localizedDescription;

        const ReadBack r = readBack(p);
        ASSERT_TRUE(r.opened) << r.why;
        EXPECT_EQ(r.why, "");
        EXPECT_EQ(r.info.format, SF_FORMAT_WAV | (c.sample == S::Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16));
        EXPECT_EQ(r.info.samplerate, c.rate);
        EXPECT_EQ(r.info.channels, c.channels);
        ASSERT_EQ(r.info.frames, static_cast<sf_count_t>(c.frames));
        for (size_t i = 0; i < samples; ++i) {
            // From shorts the expectation is the short over 32768, matched exactly, because
            // readBack normalises on that scale. Floats in a float file come back unchanged.
            float want = c.fromShorts ? static_cast<float>(shorts[i]) / 32768.0f : floats[i];
            if (!c.fromShorts && c.sample == S::Int16)
                want = std::clamp(want, -1.0f, 1.0f);
            // 16-bit from floats: written at 32767 to full scale, read back over 32768.
            const float tolerance = !c.fromShorts && c.sample == S::Int16 ? 2.0f / 32768 : 0.0f;
            ASSERT_NEAR(r.samples[i], want, tolerance) << "sample " << i;
        }
        EXPECT_EQ(fs::file_size(p) % 2, 0u) << "chunks end on an even byte";
        expectHeaderMatchesFile(p, static_cast<int64_t>(c.frames),
                                c.channels * (c.sample == S::Float32 ? 4 : 2));
        if (haveSox()) {
            const std::string said = soxSays(p);
            // atoll takes the leading number of soxi's output and stops at the newline.
            EXPECT_EQ(std::atoll(said.c_str()), static_cast<long long>(c.frames)) << said; // per channel
            EXPECT_EQ(said.find("WARN"), std::string::npos) << said;
        }
    }
}

// Each case renders seeded floats on a descriptor, with optional silence before or after, and the
// whole file's checksum must equal the recorded one. The hole cases cover silence before the data,
// and the tail case covers silence after it.
TEST_F(WavFileWriterTest, ARenderIsByteForByteWhatItHasAlwaysBeen)
{
    // Checksums of the files the render's writer made before it became the one
    // writer: seeded renders must not change by a byte.
    using S = WavFileWriter::Sample;
    const struct {
        const char* name;
        S sample;
        size_t frames;
        uint64_t silentBefore, silentAfter;
        uint64_t sum;
    } cases[] = {
        {"f1001", S::Float32, 1001, 0, 0, 0x9f77b9fcc52f9af9ull},
        {"s1001", S::Int16, 1001, 0, 0, 0x1d6752a2cea5c415ull},
        {"f-hole", S::Float32, 5000, 100000, 0, 0xc747d134bec452b4ull},
        {"s-hole", S::Int16, 4999, 70000, 0, 0xe0ef63d83146cf58ull},
        {"f-tail", S::Float32, 777, 0, 100000, 0xda4a79fab3a9a3c3ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = render(std::string(c.name) + ".wav", c.sample, c.silentBefore, someFloats(c.frames),
                                  c.silentAfter);
        EXPECT_EQ(checksum(p), c.sum);
    }
}

TEST_F(WavFileWriterTest, BecomesRf64OnlyPastWhatAWavHeaderCounts)
{
    // The largest float file a WAV header can describe: its RIFF size field,
    // the file's length less 8 bytes, at 2^32 - 1 (rounded down to a frame).
    const uint64_t header = WavFileWriter::headerBytes(WavFileWriter::Sample::Float32);
    // header + 4 * frames - 8 <= 2^32 - 1 gives frames <= (2^32 - 1 + 8 - header) / 4, and the
    // integer division rounds down. One frame more must go to RF64.
    const uint64_t most = (0xFFFFFFFFull + 8 - header) / 4;
    const struct {
        const char* name;
        uint64_t frames;
        int type;
    } cases[] = {{"most.wav", most, SF_FORMAT_WAV}, {"past.wav", most + 1, SF_FORMAT_RF64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c.frames - 1 silent frames, then a single 0.25, so reading the last frame shows the tail
        // landed at the right offset.
        const fs::path p = render(c.name, WavFileWriter::Sample::Float32, c.frames - 1, {0.25f});
        SF_INFO info {};
        SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.type);
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(c.frames));
        float last = 0;
        sf_seek(f, -1, SEEK_END);
        EXPECT_EQ(sf_readf_float(f, &last, 1), 1);
        EXPECT_EQ(last, 0.25f);
        sf_close(f);
        // Removed before the next case, so the two files of about 4 GiB never exist together.
        fs::remove(p);
    }
}

TEST_F(WavFileWriterTest, AnEightHourFloatRenderReadsBackAsEightHours)
{
    // 8 h of 44.1 kHz mono float is 1,270,080,000 frames, or 5,080,320,000 data bytes, past the
    // 4,294,967,296 a 32-bit size can reach.
    const uint64_t frames = 8ull * 3600 * 44100;
    const fs::path p = render("night.wav", WavFileWriter::Sample::Float32, frames - 3, {0.5f, -0.5f, 0.125f});
    EXPECT_GT(fs::file_size(p), 0x100000000ull);

    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // st_blocks counts 512-byte units; under 1 MiB allocated shows the silence was never written
    // out as data.
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "silence is left as holes";

    SF_INFO info {};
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
    auto u32 = [&](int at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
    };
    auto u64 = [&](int at) { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; };
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RF64");
    EXPECT_EQ(u32(4), 0xFFFFFFFFu);
    // The ds64 body starts at offset 20: the RIFF size, then the data size, then the frame count,
    // each 64-bit little-endian.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 12), 4), "ds64");
    EXPECT_EQ(u64(20), fs::file_size(p) - 8);
    // Mono float, so the data holds 4 bytes per frame and the count at 36 equals the frames.
    EXPECT_EQ(u64(28), frames * 4);
    EXPECT_EQ(u64(36), frames);
}

TEST_F(WavFileWriterTest, TheHeaderMatchesTheDataAfterEveryWriteAndFlushAcrossTheRf64Switch)
{
    // A take in place is read while it grows; a render's file and a whole-only
    // take after each flush. The threshold is small, so the file turns RF64
    // half-way, as a 37-hour take or a 7-hour render does.
    const struct {
        const char* name;
        WriteMode mode;
        bool onDescriptor;
        bool flushEach; // otherwise read after each write
    } cases[] = {
        {"in place, after each write", WriteMode::InPlace, false, false},
        {"in place, after each flush", WriteMode::InPlace, false, true},
        {"whole only, after each flush", WriteMode::WholeOnly, false, true},
        {"a caller's descriptor, after each flush", WriteMode::InPlace, true, true},
    };
    // Twelve blocks make 12000 data bytes, twice the 6000 threshold, so the switch falls mid-take.
    const int64_t blocks = 12, frames = 250; // 1000 bytes a block
    const uint64_t threshold = 6000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "take.wav";
        // Every case reuses the same name, and O_EXCL and create refuse an existing file, so the
        // last case's file is removed first.
        fs::remove(p);
        platform::Error error;
        std::unique_ptr<WavFileWriter> w;
        int fd = -1;
        if (c.onDescriptor) {
            // O_EXCL gives a fresh file. A writer made on a descriptor is ended with finish
            // instead of close, and the test closes fd itself.
            fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            w = std::make_unique<WavFileWriter>(fd, WavFileWriter::Format {8000, 2, WavFileWriter::Sample::Int16});
        } else {
            w = WavFileWriter::create(p, {8000, 2, WavFileWriter::Sample::Int16}, c.mode, &error);
        }
        ASSERT_TRUE(w) << error.localizedDescription;
        // Set before the first write, so the smaller threshold governs the whole take.
        w->setRf64Threshold(threshold);
        const std::vector<int16_t> block = someShorts(static_cast<size_t>(frames) * 2);
        bool turned = false;
        for (int64_t b = 1; b <= blocks; ++b) {
            ASSERT_TRUE(w->write(block.data(), static_cast<size_t>(frames), &error)) << error.localizedDescription;
            if (c.flushEach) {
                ASSERT_TRUE(w->flush(&error)) << error.localizedDescription;
            }
            // A whole-only take cannot be read by its name while it grows, so only its absence is
            // checked.
            if (c.mode == WriteMode::WholeOnly) {
                EXPECT_FALSE(fs::exists(p)) << "a whole-only take has no name before it is closed";
                continue;
            }
            const ReadBack r = readBack(p);
            ASSERT_TRUE(r.opened) << "after block " << b << ": " << r.why;
            EXPECT_EQ(r.why, "");
            EXPECT_EQ(r.info.frames, b * frames) << "after block " << b;
            const bool rf64 = (r.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
            // turned holds the previous block's result, so a read that finds WAV after one that
            // found RF64 fails here.
            EXPECT_TRUE(rf64 || !turned) << "once RF64, always RF64";
            turned = rf64;
            // 4 bytes a frame: two channels of 16-bit.
            expectHeaderMatchesFile(p, b * frames, 4);
        }
        EXPECT_TRUE(turned || c.mode == WriteMode::WholeOnly) << "past the threshold, the file is RF64";
        if (c.onDescriptor) {
            ASSERT_TRUE(w->finish(&error)) << error.localizedDescription;
            ::close(fd);
        } else {
            ASSERT_TRUE(w->close(&error)) << error.localizedDescription;
        }
        const ReadBack r = readBack(p);
        ASSERT_TRUE(r.opened) << r.why;
        // Every case must end as RF64, the whole-only take included, although it was never read
        // before close.
        EXPECT_EQ(r.info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
        EXPECT_EQ(r.info.frames, blocks * frames);
        // The last sample of the final block, on readBack's 1/32768 scale.
        EXPECT_EQ(r.samples[r.samples.size() - 1], static_cast<float>(block.back()) / 32768.0f);
        expectHeaderMatchesFile(p, blocks * frames, 4);
        if (haveSox()) {
            const std::string said = soxSays(p);
            EXPECT_EQ(std::atoll(said.c_str()), blocks * frames) << said;
            EXPECT_EQ(said.find("WARN"), std::string::npos) << said;
        }
    }
}

// Five things already at the name must each make create fail in both modes: a file, an empty file,
// a symlink to a file, a dangling symlink and a folder. Each failure must quote the name, leave
// the listing unchanged, and keep the symlink target's content.
TEST_F(WavFileWriterTest, NeverReplacesAFileNorWritesThroughASymlink)
{
    const fs::path target = dir / "target.wav";
    const struct {
        const char* name;
        void (*make)(const fs::path& at, const fs::path& target);
    } cases[] = {
        {"a file", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "mine"; }},
        {"an empty file", [](const fs::path& at, const fs::path&) { std::ofstream {at}; }},
        {"a symlink to a file",
         [](const fs::path& at, const fs::path& t) {
             std::ofstream(t) << "mine";
             fs::create_symlink(t, at);
         }},
        {"a dangling symlink", [](const fs::path& at, const fs::path& t) { fs::create_symlink(t, at); }},
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    };
    for (const auto mode : {WriteMode::InPlace, WriteMode::WholeOnly}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == WriteMode::InPlace ? ", in place" : ", whole only"));
            const fs::path p = dir / "take.wav";
            c.make(p, target);
            const auto before = listing();
            platform::Error error;
            auto w = WavFileWriter::create(p, {8000, 2, WavFileWriter::Sample::Int16}, mode, &error);
            EXPECT_FALSE(w);
            EXPECT_NE(error.localizedDescription.find("\"take.wav\""), std::string::npos) << error.localizedDescription;
            EXPECT_EQ(listing(), before) << "nothing made, nothing removed";
            // Only the case with a symlink to a file leaves a regular target to check.
            if (fs::is_regular_file(target)) {
                std::ifstream in(target);
                std::string s;
                in >> s;
                EXPECT_EQ(s, "mine");
            }
            // remove_all also clears the folder case. Removing the target makes the next
            // dangling-symlink case truly dangle.
            fs::remove_all(p);
            fs::remove(target);
        }
    }
}

// Five write-and-flush rounds leave no file at the name. A name taken meanwhile makes close fail
// without replacing it, and a second take appears only at its close.
TEST_F(WavFileWriterTest, AWholeOnlyTakeAppearsWhenClosedAndNotBefore)
{
    const fs::path p = dir / "take.wav";
    platform::Error error;
    auto w = WavFileWriter::create(p, {8000, 2, WavFileWriter::Sample::Int16}, WriteMode::WholeOnly, &error);
    ASSERT_TRUE(w) << error.localizedDescription;
    const std::vector<int16_t> block = someShorts(800);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(w->write(block.data(), 400, &error));
        ASSERT_TRUE(w->flush(&error));
        EXPECT_FALSE(fs::exists(p));
    }
    // Someone takes the name meanwhile: it is not replaced, and the take is gone.
    std::ofstream(p) << "mine";
    EXPECT_FALSE(w->close(&error));
    EXPECT_NE(error.localizedDescription.find("\"take.wav\" cannot be put in place"), std::string::npos)
        << error.localizedDescription;
    // Only take.wav, still 4 bytes of "mine", so close must leave no other file in the folder.
    EXPECT_EQ(listing(), std::vector<std::string> {"take.wav"});
    EXPECT_EQ(fs::file_size(p), 4u);
    fs::remove(p);

    w = WavFileWriter::create(p, {8000, 2, WavFileWriter::Sample::Int16}, WriteMode::WholeOnly, &error);
    ASSERT_TRUE(w) << error.localizedDescription;
    ASSERT_TRUE(w->write(block.data(), 400, &error));
    // Even mid-take the folder must show no entry for the whole-only data.
    EXPECT_EQ(listing(), std::vector<std::string> {});
    ASSERT_TRUE(w->close(&error)) << error.localizedDescription;
    EXPECT_EQ(listing(), std::vector<std::string> {"take.wav"});
    EXPECT_EQ(readBack(p).info.frames, 400);
}

// Discard must remove the take in both modes. Destroying the writer alone must leave a valid
// in-place take whose header matches, but no whole-only take.
TEST_F(WavFileWriterTest, DiscardAndGoingAwayLeaveWhatEachWayPromises)
{
    const std::vector<int16_t> block = someShorts(800);
    const struct {
        const char* name;
        WriteMode mode;
        bool discard; // otherwise the writer just goes away
        bool kept;
    } cases[] = {
        {"in place, discarded", WriteMode::InPlace, true, false},
        {"whole only, discarded", WriteMode::WholeOnly, true, false},
        {"in place, gone: a valid take", WriteMode::InPlace, false, true},
        {"whole only, gone: nothing", WriteMode::WholeOnly, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "take.wav";
        platform::Error error;
        auto w = WavFileWriter::create(p, {8000, 2, WavFileWriter::Sample::Int16}, c.mode, &error);
        ASSERT_TRUE(w) << error.localizedDescription;
        ASSERT_TRUE(w->write(block.data(), 400, &error));
        if (c.discard)
            w->discard();
        // reset runs the writer's destructor, which must leave the file as the case expects.
        w.reset();
        EXPECT_EQ(listing(), c.kept ? std::vector<std::string> {"take.wav"} : std::vector<std::string> {});
        if (c.kept) {
            EXPECT_EQ(readBack(p).info.frames, 400);
            expectHeaderMatchesFile(p, 400, 4);
        }
        fs::remove(p);
    }
}

TEST_F(WavFileWriterTest, ATakenNameGivesTheNextFreeOneWithoutTouchingWhatIsThere)
{
    const std::vector<int16_t> block = someShorts(800);
    for (const auto mode : {WriteMode::InPlace, WriteMode::WholeOnly}) {
        SCOPED_TRACE(mode == WriteMode::InPlace ? "in place" : "whole only");
        // A file, and a link that leads nowhere (the name looks free, yet nothing can be made under it).
        std::ofstream(dir / "take.wav") << "mine";
        fs::create_symlink(dir / "nowhere", dir / "take_2.wav");
        platform::Error error;
        auto w = WavFileWriter::create(dir / "take.wav", {8000, 2, WavFileWriter::Sample::Int16}, mode, &error,
                                       platform::NameTaken::NextFree);
        ASSERT_TRUE(w) << error.localizedDescription;
        ASSERT_TRUE(w->write(block.data(), 400, &error));
        // Whole only, the name is taken at the close: one more taken meanwhile is passed over too.
        if (mode == WriteMode::WholeOnly)
            std::ofstream(dir / "take_3.wav") << "theirs";
        ASSERT_TRUE(w->close(&error)) << error.localizedDescription;
        const std::string made = mode == WriteMode::InPlace ? "take_3.wav" : "take_4.wav";
        // path() must report the name actually used, not the one asked for.
        EXPECT_EQ(fs::path(w->path()).filename(), made);
        EXPECT_EQ(readBack(dir / made).info.frames, 400);
        EXPECT_EQ(fs::file_size(dir / "take.wav"), 4u);
        EXPECT_TRUE(fs::is_symlink(dir / "take_2.wav"));
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
    }
    // Asked for that name and no other: refused, and nothing is made.
    std::ofstream(dir / "take.wav") << "mine";
    platform::Error error;
    // NameTaken::Fail refuses a taken name instead of numbering.
    EXPECT_FALSE(WavFileWriter::create(dir / "take.wav", {8000, 2, WavFileWriter::Sample::Int16}, WriteMode::InPlace,
                                       &error, platform::NameTaken::Fail));
    EXPECT_EQ(listing(), std::vector<std::string> {"take.wav"});
    // nthName adds _n before the extension. A dot in a folder name is not taken for one, and a
    // name without an extension gets the suffix at its end.
    EXPECT_EQ(WavFileWriter::nthName("/a.b/take", 2), "/a.b/take_2");
    EXPECT_EQ(WavFileWriter::nthName("/a/record_2015_03_07_14_05_09.wav", 12), "/a/record_2015_03_07_14_05_09_12.wav");
}

// Each case writes a take in place, changes its file or folder behind the writer's back, then
// checks stillInPlace. discard() must then remove only the writer's own file.
TEST_F(WavFileWriterTest, ATakeKnowsWhenItsFileIsGoneAndDiscardRemovesOnlyItsOwn)
{
    const std::vector<int16_t> block = someShorts(800);
    const fs::path folder = dir / "store";
    const struct {
        const char* name;
        void (*change)(const fs::path& folder); // what happens to the take's file meanwhile
        bool stillThere;
        const char* leftBehind; // what discard() must leave at the take's name ("" nothing)
    } cases[] = {
        {"untouched", [](const fs::path&) {}, true, ""},
        {"removed", [](const fs::path& f) { fs::remove(f / "take.wav"); }, false, ""},
        {"replaced", [](const fs::path& f) {
             fs::rename(f / "take.wav", f / "old.wav");
             std::ofstream(f / "take.wav") << "theirs";
         }, false, "theirs"},
        {"its folder removed", [](const fs::path& f) { fs::remove_all(f); }, false, ""},
        {"its folder moved", [](const fs::path& f) { fs::rename(f, f.string() + ".moved"); }, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder);
        platform::Error error;
        auto w = WavFileWriter::create(folder / "take.wav", {8000, 2, WavFileWriter::Sample::Int16},
                                       WriteMode::InPlace, &error);
        ASSERT_TRUE(w) << error.localizedDescription;
        ASSERT_TRUE(w->write(block.data(), 400, &error));
        c.change(folder);
        // stillInPlace must turn false when the file was removed, renamed away and replaced, or
        // its folder removed or moved.
        EXPECT_EQ(w->stillInPlace(), c.stillThere);
        w->discard();
        // A non-empty leftBehind is the word that must still be in the file at the take's name;
        // otherwise the name must be free.
        if (*c.leftBehind) {
            std::ifstream in(folder / "take.wav");
            std::string s;
            in >> s;
            EXPECT_EQ(s, c.leftBehind) << "someone else's file stays";
        } else {
            EXPECT_FALSE(fs::exists(folder / "take.wav"));
        }
        fs::remove_all(folder);
        // Clears the moved folder of that case as well; for other cases the path does not exist.
        fs::remove_all(folder.string() + ".moved");
    }
}

TEST_F(WavFileWriterTest, ARefusedWriteKeepsEveryWholeFrameWithAHeaderToMatch)
{
    // The file-size limit cuts a write in the middle of a frame; a child process
    // takes the limit so the test's own files are not bound by it.
    const long long limit = 20002; // not on a frame's edge
    for (const auto mode : {WriteMode::InPlace, WriteMode::WholeOnly}) {
        SCOPED_TRACE(mode == WriteMode::InPlace ? "in place" : "whole only");
        const fs::path p = dir / "limited.wav";
        const fs::path report = dir / "report.txt";
        // The file-size limit is set only in the child. The child reports through a file written
        // after the limit is lifted.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With SIGXFSZ ignored, writing past the limit fails with EFBIG ("File too large")
            // instead of killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            platform::Error error;
            auto w = WavFileWriter::create(p, {8000, 2, WavFileWriter::Sample::Int16}, mode, &error);
            const std::vector<int16_t> block = someShorts(2 * 999);
            std::string said;
            if (w) {
                // The limit is set after create, so only the writes are bound by it.
                const rlimit rl {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                ::setrlimit(RLIMIT_FSIZE, &rl);
                int writes = 0;
                // Each write is 999 stereo 16-bit frames (3996 bytes); writing stops at the first
                // refusal or after 100 writes.
                while (writes < 100 && w->write(block.data(), 999, &error))
                    ++writes;
                said += "write: " + error.localizedDescription + "\n";
                // Once a write has been refused, a later one must be refused too.
                said += "again: " + std::string(w->write(block.data(), 1, &error) ? "took" : "refused") + "\n";
                said += "frames: " + std::to_string(w->framesWritten()) + "\n";
                const bool closed = w->close(&error);
                said += "close: " + std::string(closed ? "ok" : error.localizedDescription) + "\n";
                const rlimit none {RLIM_INFINITY, RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &none);
            } else {
                said = "create: " + error.localizedDescription;
            }
            std::ofstream(report) << said;
            // _Exit ends the child here, so it does not go on running the rest of the test
            // program.
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        std::ifstream in(report);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(said.find("write: \"limited.wav\" could not be written (File too large)"), std::string::npos)
            << said;
        EXPECT_NE(said.find("again: refused"), std::string::npos) << said;
        if (mode == WriteMode::InPlace) {
            EXPECT_NE(said.find("close: ok"), std::string::npos) << said;
            // Integer division drops the partial frame, so the expected count is the whole frames
            // that fit under the limit after the header.
            const int64_t frames = (limit - static_cast<long long>(WavFileWriter::headerBytes(WavFileWriter::Sample::Int16))) / 4;
            EXPECT_NE(said.find("frames: " + std::to_string(frames) + "\n"), std::string::npos) << said;
            const ReadBack r = readBack(p);
            ASSERT_TRUE(r.opened) << r.why;
            EXPECT_EQ(r.info.frames, frames);
            EXPECT_EQ(r.why, "");
            expectHeaderMatchesFile(p, frames, 4);
        } else {
            // A whole-only take that could not be written whole is not there at all.
            EXPECT_NE(said.find("close: \"limited.wav\" could not be written"), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(p));
        }
        fs::remove(report);
        // The report is removed first, so a take in place leaves only its own file in the folder.
        EXPECT_EQ(listing(), mode == WriteMode::InPlace ? std::vector<std::string> {"limited.wav"}
                                                        : std::vector<std::string> {});
        fs::remove(p);
    }
}

TEST_F(WavFileWriterTest, AFullDiskFailsTheRenderWithTheReason)
{
    // /dev/full rejects every write with ENOSPC.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    WavFileWriter w(fd, 44100, WavFileWriter::Sample::Float32);
    const std::vector<float> frames = someFloats(4096);
    platform::Error error;
    EXPECT_FALSE(w.write(frames.data(), frames.size(), &error));
    EXPECT_EQ(w.error(), "No space left on device");
    EXPECT_NE(error.localizedDescription.find("No space left on device"), std::string::npos);
    // After a failure, further writes and finish keep failing.
    EXPECT_FALSE(w.write(frames.data(), frames.size()));
    EXPECT_FALSE(w.finish());
    ::close(fd);
}

TEST_F(WavFileWriterTest, TakesGoToDiskEveryTenSecondsAndWhenAskedARenderOnlyWhenAsked)
{
    platform::sndfile::WavFileWriterFactory factory;
    platform::Error error;
    const std::vector<int16_t> block = someShorts(800);

    // A take in place is forced to disk on the clock; forced after every write
    // when the interval is zero.
    auto take = WavFileWriter::create(dir / "take.wav", {8000, 2, WavFileWriter::Sample::Int16}, WriteMode::InPlace,
                                      &error);
    ASSERT_TRUE(take) << error.localizedDescription;
    EXPECT_EQ(take->syncInterval(), std::chrono::seconds(10));
    ASSERT_TRUE(take->write(block.data(), 400, &error));
    EXPECT_EQ(take->syncs(), 0) << "not ten seconds yet";
    // With a zero interval every write forces the file to disk, so syncs reads 1, 2, 3. The flush
    // then adds one more, giving 4.
    take->setSyncInterval(std::chrono::nanoseconds::zero());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(take->write(block.data(), 400, &error));
        EXPECT_EQ(take->syncs(), i);
    }
    ASSERT_TRUE(take->flush(&error));
    EXPECT_EQ(take->syncs(), 4);

    // The factory's takes are the same writer.
    auto made = factory.createWriter((dir / "made.wav").string(), 8000, 2, WriteMode::InPlace, &error);
    ASSERT_TRUE(made) << error.localizedDescription;
    ASSERT_TRUE(made->write(block.data(), 400, &error));
    ASSERT_TRUE(made->flush(&error));
    ASSERT_TRUE(made->close(&error));
    // The factory's takes must come out as 16-bit PCM WAV.
    EXPECT_EQ(readBack(dir / "made.wav").info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // A whole-only take has nothing to lose before it is closed.
    auto whole = WavFileWriter::create(dir / "whole.wav", {8000, 2, WavFileWriter::Sample::Int16},
                                       WriteMode::WholeOnly, &error);
    ASSERT_TRUE(whole);
    // The maximum interval means a whole-only take is never forced to disk on the clock.
    EXPECT_EQ(whole->syncInterval(), std::chrono::nanoseconds::max());
}

} // namespace
