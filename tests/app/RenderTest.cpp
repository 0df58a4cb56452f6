// SPDX-License-Identifier: MIT
// `noisebed render` run as a user runs it: the file it leaves, its length, its
// repeatability, the balance, the colours of the noise, and its answers to bad
// input.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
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
    // the full mix is the noise alone plus the samples alone.
    const fs::path both = dir / "both.wav", noise = dir / "noise.wav", samples = dir / "samples.wav";
    ASSERT_EQ(render("--seconds 4 --seed 3 --balance 0 --output '" + both.string() + "'").exitCode, 0);
    ASSERT_EQ(render("--seconds 4 --seed 3 --balance -1 --output '" + noise.string() + "'").exitCode, 0);
    ASSERT_EQ(render("--seconds 4 --seed 3 --balance 1 --output '" + samples.string() + "'").exitCode, 0);
    const auto b = read(both), n = read(noise), s = read(samples);
    ASSERT_EQ(b.size(), n.size());
    ASSERT_EQ(b.size(), s.size());
    double sampleEnergy = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        ASSERT_NEAR(b[i], n[i] + s[i], 1e-5) << "frame " << i;
        sampleEnergy += s[i] * s[i];
    }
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

    EXPECT_LE(peak, 0.99f);
    EXPECT_LE(biggestStep, 0.67f);
}

TEST_F(RenderTest, BadInputGetsAOneLineErrorAndLeavesNoFile)
{
    const std::string out = (dir / "out.wav").string();
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"--seconds -1 --output '" + out + "'", "--seconds"},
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
    EXPECT_NE(r.err.find("cannot write in /proc"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("/proc/noisebed-render.wav"));
}

} // namespace
