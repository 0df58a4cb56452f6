// SPDX-License-Identifier: MIT
// `noisebed render` run as a user runs it: the file it leaves, its length, its
// repeatability, the balance, the colours of the noise, and its answers to bad
// input.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RenderRun {
    int exitCode = -1;
    std::string err;
};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-render-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the renderer with the arguments, stderr captured; env is prefixed as "K=V ".
    RenderRun render(const std::string& args, const std::string& env = "")
    {
        const fs::path errFile = dir / "stderr.txt";
        const std::string cmd = env + " '" NOISEBED_BINARY "' render " + args + " 2>'" + errFile.string() + "'";
        RenderRun r;
        const int status = std::system(cmd.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(errFile);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    static std::vector<float> read(const fs::path& path, SF_INFO* infoOut = nullptr)
    {
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(f, nullptr) << path;
        if (!f)
            return {};
        std::vector<float> data(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(f, data.data(), info.frames);
        sf_close(f);
        if (infoOut)
            *infoOut = info;
        return data;
    }

    static std::string bytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // An empty resources folder: no samples at all.
    std::string noSamples()
    {
        fs::create_directories(dir / "empty" / "samples");
        return "NOISEBED_RESOURCES='" + (dir / "empty").string() + "'";
    }

    fs::path dir;
};

TEST_F(RenderTest, WritesAMonoFileOfTheExactLengthInBothFormats)
{
    struct Case {
        const char* args;
        double seconds;
        int subtype;
    } cases[] = {
        {"--seconds 1.5", 1.5, SF_FORMAT_FLOAT},
        {"--seconds 2 --format s16", 2.0, SF_FORMAT_PCM_16},
        {"--seconds 0.01 --format f32", 0.01, SF_FORMAT_FLOAT},
        {"--seconds 0", 0.0, SF_FORMAT_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path out = dir / "out.wav";
        RenderRun r = render(std::string(c.args) + " --seed 7 --output '" + out.string() + "'");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        SF_INFO info{};
        read(out, &info);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.subtype);
        EXPECT_EQ(info.frames, std::llround(c.seconds * 44100));
        fs::remove(out);
    }
}

TEST_F(RenderTest, TheSameSeedGivesTheSameBytesAndNoSeedDiffers)
{
    const fs::path a = dir / "a.wav", b = dir / "b.wav", c = dir / "c.wav", d = dir / "d.wav";
    ASSERT_EQ(render("--seconds 3 --seed 42 --output '" + a.string() + "'").exitCode, 0);
    ASSERT_EQ(render("--seconds 3 --seed 42 --output '" + b.string() + "'").exitCode, 0);
    ASSERT_EQ(render("--seconds 3 --output '" + c.string() + "'").exitCode, 0);
    ASSERT_EQ(render("--seconds 3 --output '" + d.string() + "'").exitCode, 0);
    EXPECT_EQ(bytes(a), bytes(b));
    EXPECT_NE(bytes(c), bytes(d));
    EXPECT_NE(bytes(a), bytes(c));
}

TEST_F(RenderTest, BalanceSilencesOneSide)
{
    // With the same seed the random draws are the same whatever the volumes, so
    // the full mix is the noise alone plus the samples alone, wherever the master
    // limiter left the three renders untouched (it acts only near the loudest peaks).
    const fs::path both = dir / "both.wav", noise = dir / "noise.wav", samples = dir / "samples.wav";
    ASSERT_EQ(render("--seconds 4 --seed 3 --balance 0 --output '" + both.string() + "'").exitCode, 0);
    ASSERT_EQ(render("--seconds 4 --seed 3 --balance -1 --output '" + noise.string() + "'").exitCode, 0);
    ASSERT_EQ(render("--seconds 4 --seed 3 --balance 1 --output '" + samples.string() + "'").exitCode, 0);
    const auto b = read(both), n = read(noise), s = read(samples);
    ASSERT_EQ(b.size(), n.size());
    ASSERT_EQ(b.size(), s.size());
    // Where the limiter lowers its gain the mix is the sum scaled down a little:
    // compare shapes (correlation) and levels (energy) instead of frames.
    double sampleEnergy = 0, bb = 0, ss = 0, bs = 0, exact = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double sum = double(n[i]) + s[i];
        bb += double(b[i]) * b[i];
        ss += sum * sum;
        bs += b[i] * sum;
        if (std::fabs(b[i] - sum) <= 1e-5)
            ++exact;
        sampleEnergy += s[i] * s[i];
    }
    EXPECT_GT(bs / std::sqrt(bb * ss), 0.99) << "the mix is the sum of its two sides";
    EXPECT_NEAR(bb / ss, 1.0, 0.1);
    EXPECT_GT(exact, 0.2 * b.size()) << "untouched where the limiter is at rest";
    EXPECT_GT(sampleEnergy, 0.0) << "the samples are heard at balance +1";

    // And with no samples at all, balance +1 leaves pure silence.
    const fs::path silent = dir / "silent.wav";
    RenderRun r = render("--seconds 1 --seed 3 --balance 1 --output '" + silent.string() + "'", noSamples());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("noise alone"), std::string::npos) << r.err;
    for (float v : read(silent))
        ASSERT_EQ(v, 0.0f);
}

TEST_F(RenderTest, NoiseSegmentsMeasureAsWhiteOrPinkWithoutJumps)
{
    const fs::path out = dir / "noise.wav";
    ASSERT_EQ(render("--seconds 30 --seed 11 --balance -1 --output '" + out.string() + "'").exitCode, 0);
    const auto x = read(out);
    ASSERT_EQ(x.size(), 30u * 44100u);

    // The energy of the first difference over the signal's energy is 2 for
    // white noise and about 0.66 for the pink generator's six sources.
    int white = 0, pink = 0, unclear = 0;
    float biggestStep = 0, peak = 0;
    const size_t block = 4096;
    for (size_t start = block; start + block <= x.size(); start += block) {
        double e = 0, de = 0;
        for (size_t i = start; i < start + block; ++i) {
            e += double(x[i]) * x[i];
            const double d = double(x[i]) - x[i - 1];
            de += d * d;
            biggestStep = std::max(biggestStep, static_cast<float>(std::fabs(d)));
            peak = std::max(peak, std::fabs(x[i]));
        }
        const double ratio = de / e;
        if (ratio > 1.6)
            ++white;
        else if (ratio < 1.0)
            ++pink;
        else
            ++unclear;
    }
    EXPECT_GT(white, 10);
    EXPECT_GT(pink, 10);
    // A block that straddles a colour change can land between the two.
    EXPECT_LT(unclear, (white + pink) / 5);

    EXPECT_LE(peak, 0.98855f); // -0.1 dBFS: the master limiter's ceiling
    EXPECT_LE(biggestStep, 0.67f);
}

TEST_F(RenderTest, BadInputGetsAOneLineErrorAndLeavesNoFile)
{
    const std::string out = (dir / "out.wav").string();
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"--seconds -1 --output '" + out + "'", "--seconds"},
        // Opening a FIFO would wait for a reader: it is refused before anything is opened.
        {"--seconds 1 --output '" + (dir / "fifo").string() + "'", "is a FIFO"},
        {"--seconds ten --output '" + out + "'", "--seconds"},
        {"--output '" + out + "'", "--seconds"},
        {"--seconds 1", "--output"},
        {"--seconds 1 --balance 1.5 --output '" + out + "'", "--balance"},
        {"--seconds 1 --balance x --output '" + out + "'", "--balance"},
        {"--seconds 1 --format mp3 --output '" + out + "'", "--format"},
        {"--seconds 1 --seed -4 --output '" + out + "'", "--seed"},
        {"--seconds 1 --output '" + (dir / "missing" / "out.wav").string() + "'", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RenderRun r = render(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(RenderTest, AFullDiskLeavesNoHalfWrittenFile)
{
    // A file-size limit stands in for a full disk: the write fails part-way.
    const fs::path out = dir / "big.wav";
    RenderRun r = render("--seconds 60 --seed 1 --output '" + out.string() + "'", "ulimit -f 64;");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("failed"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("big.wav"), std::string::npos) << e.path();
}

TEST_F(RenderTest, AnUnwritableFolderIsRefused)
{
    // /proc takes no new files, not even from root.
    RenderRun r = render("--seconds 1 --output /proc/noisebed-render.wav");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot write /proc/noisebed-render.wav"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("/proc/noisebed-render.wav"));
}

TEST_F(RenderTest, TheMasterLimiterKeepsEverySampleBelowFullScale)
{
    // Noise and samples both at full volume: their sum passes full scale often.
    const fs::path f = dir / "f.wav", i = dir / "i.wav";
    ASSERT_EQ(render("--seconds 10 --seed 5 --output '" + f.string() + "'").exitCode, 0);
    ASSERT_EQ(render("--seconds 10 --seed 5 --format s16 --output '" + i.string() + "'").exitCode, 0);
    const float ceiling = std::pow(10.0f, -0.1f / 20.0f);
    size_t beyond = 0;
    float peak = 0;
    for (float v : read(f)) {
        beyond += std::fabs(v) > ceiling;
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_EQ(beyond, 0u) << "peak " << peak;
    EXPECT_GT(peak, 0.8f) << "loud, not merely quiet";
    for (float v : read(i))
        ASSERT_LT(std::fabs(v), 0.999f) << "no 16-bit sample at full scale";
}

TEST_F(RenderTest, AnOddSampleFileIsRefusedOnceAndTheRenderGoesOn)
{
    // The only sample: 10 frames of 1024 channels. The chain stalls on it (as on
    // any file that cannot open) and the render is the noise, at its usual pace.
    fs::create_directories(dir / "odd" / "samples");
    {
        std::ofstream w(dir / "odd" / "samples" / "wide.wav", std::ios::binary);
        auto u16 = [&](uint32_t x) { w.put(char(x & 0xFF)).put(char(x >> 8 & 0xFF)); };
        auto u32 = [&](uint32_t x) { u16(x & 0xFFFF), u16(x >> 16); };
        const uint32_t data = 10 * 1024 * 2;
        w << "RIFF", u32(36 + data), w << "WAVEfmt ", u32(16), u16(1), u16(1024), u32(44100),
            u32(44100u * 2048u), u16(2048), u16(16), w << "data", u32(data);
        w << std::string(data, '\0');
    }
    const fs::path out = dir / "out.wav";
    RenderRun r = render("--seconds 30 --seed 2 --output '" + out.string() + "'",
                         "NOISEBED_RESOURCES='" + (dir / "odd").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("wide.wav"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("channels"), std::string::npos) << r.err;
    SF_INFO info{};
    read(out, &info);
    EXPECT_EQ(info.frames, 30 * 44100);
}

TEST_F(RenderTest, AnInterruptedRenderLeavesNothingBehind)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        const fs::path out = dir / "night.wav";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(NOISEBED_BINARY, NOISEBED_BINARY, "render", "--seconds", "36000", "--output", out.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the render is writing: its file is open (with no name) in the folder.
        bool writing = false;
        for (int tries = 0; tries < 2000 && !writing; ++tries) {
            std::error_code ec;
            for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
                const std::string target = fs::read_symlink(fd.path(), ec).string();
                if (target.rfind(dir.string() + "/", 0) == 0) {
                    struct stat st {};
                    writing = ::stat(fd.path().c_str(), &st) == 0 && st.st_size > (1 << 20);
                }
            }
            if (!writing)
                ::usleep(10000);
        }
        EXPECT_TRUE(writing);
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{});
    }
}

} // namespace
