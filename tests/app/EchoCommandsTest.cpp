// SPDX-License-Identifier: MIT
// `noisebed detect --reference` and `noisebed clean` run as a user runs them,
// on nights made here in a simulated room: our sound's echo goes, the room's
// five events each still make a take and fewer takes of our own sound are
// left than without the reference, whether the reference starts a second
// before or after the recording, at another rate, or the two clocks drift. The
// cleaned recording keeps the input's rate and channel count. Bad input is one
// line and exit 2 with nothing written.
#include "CommandRun.h"
#include "echo/ReferenceLine.h"
#include "room/Night.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::CommandRun;
using testsupport::slurp;

size_t lineCount(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

void writeWav(const fs::path& path, const std::vector<float>& mono, int rate, int channels = 1,
              int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> frames(mono.size() * size_t(channels));
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = mono[i / size_t(channels)];
    sf_writef_float(f, frames.data(), sf_count_t(mono.size()));
    sf_close(f);
}

std::vector<float> resample(const std::vector<float>& x, int from, int to)
{
    echo::ReferenceLine line(x.size() + 1);
    line.push(x.data(), x.size(), 0);
    std::vector<float> out(size_t(double(x.size()) * to / from));
    line.read(0.0, double(from) / to, out.data(), out.size());
    return out;
}

std::vector<float> slice(const std::vector<float>& x, double fromSeconds, int rate)
{
    return std::vector<float>(x.begin() + long(fromSeconds * rate), x.end());
}

class EchoCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-echo-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir); }

    CommandRun run(const std::string& args) { return testsupport::runCommand(NOISEBED_BINARY, dir, args); }
    // The takes' spans in seconds of the input, from detect's folder.
    std::vector<std::pair<double, double>> takes(const fs::path& folder) const
    {
        std::vector<std::pair<double, double>> spans;
        for (const auto& e : fs::directory_iterator(folder)) {
            SF_INFO info {};
            SNDFILE* f = sf_open(e.path().c_str(), SFM_READ, &info);
            if (!f)
                continue;
            sf_close(f);
            // Named by the second it starts, from --start 2026-01-01 00:00:00.
            const std::string name = e.path().filename().string();
            const int mm = std::stoi(name.substr(21, 2));
            const int ss = std::stoi(name.substr(24, 2));
            const double start = mm * 60 + ss;
            spans.push_back({start, start + double(info.frames) / info.samplerate});
        }
        std::sort(spans.begin(), spans.end());
        return spans;
    }

    fs::path dir;
};

// Events found and takes over none, with a second of slack for the names' whole seconds.
std::pair<int, int> count(const room::Night& night, const std::vector<std::pair<double, double>>& spans,
                          double shift)
{
    std::vector<bool> hit(night.spans.size(), false);
    int extra = 0;
    for (const auto& [from, to] : spans) {
        bool any = false;
        for (size_t e = 0; e < night.spans.size(); ++e) {
            const double es = double(night.spans[e].start) / night.room.rate - shift;
            const double ee = es + double(night.spans[e].length) / night.room.rate;
            if (from - 1.0 < ee && to + 1.0 > es) {
                hit[e] = true;
                any = true;
            }
        }
        extra += any ? 0 : 1;
    }
    return {int(std::count(hit.begin(), hit.end(), true)), extra};
}

TEST_F(EchoCommandsTest, DetectWithTheReferenceKeepsTheEventsAndLosesOurSound)
{
    constexpr int kRate = 16000;
    struct Case {
        const char* name;
        double micFrom;  // the recording starts this late into the night
        double refFrom;  // the reference starts this late
        int refRate;
        double drift;
        bool clip;
    };
    const Case cases[] = {
        {"same start, same rate", 0, 0, kRate, 0, false},
        {"reference starts a second before the recording", 1.0, 0, kRate, 0, false},
        {"reference starts 0.8 s after the recording, at 22.05 kHz", 0, 0.8, 22050, 0, false},
        {"clipping speaker, 60 ppm drift, reference at 44.1 kHz", 0, 0, 44100, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room::RoomSettings r;
        r.rate = kRate;
        r.driftPpm = c.drift;
        r.softClip = c.clip;
        const room::Night night = room::makeNight(r, 110.0);
        const fs::path mic = dir / "mic.wav";
        const fs::path played = dir / "played.wav";
        fs::remove(mic);
        fs::remove(played);
        writeWav(mic, slice(night.mic, c.micFrom, kRate), kRate);
        writeWav(played, resample(slice(night.played, c.refFrom, kRate), kRate, c.refRate), c.refRate);
        const fs::path plain = dir / "plain";
        const fs::path cleaned = dir / "cleaned";
        fs::remove_all(plain);
        fs::remove_all(cleaned);
        fs::create_directory(plain);
        fs::create_directory(cleaned);
        const std::string start = " --start '2026-01-01 00:00:00'";
        const CommandRun a = run("detect '" + mic.string() + "' --output-dir '" + plain.string() + "'" + start);
        ASSERT_EQ(a.exitCode, 0) << a.err;
        const CommandRun b = run("detect '" + mic.string() + "' --output-dir '" + cleaned.string() + "' --reference '" +
                          played.string() + "'" + start);
        ASSERT_EQ(b.exitCode, 0) << b.err;
        const auto [foundPlain, extraPlain] = count(night, takes(plain), c.micFrom);
        const auto [found, extra] = count(night, takes(cleaned), c.micFrom);
        EXPECT_EQ(foundPlain, 5);
        EXPECT_EQ(found, 5) << b.out;
        EXPECT_LT(extra, extraPlain) << b.out;
        EXPECT_LE(extra, 4) << b.out;
    }
}

TEST_F(EchoCommandsTest, CleanKeepsRateAndChannelsAndTakesTheEchoOut)
{
    constexpr int kRate = 16000;
    // A speaker that clips makes sound no linear filter of the played sound
    // makes; clean finds the speaker's curve and takes that out too.
    for (const bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "clipping speaker" : "linear speaker");
        room::RoomSettings r;
        r.rate = kRate;
        r.softClip = clip;
        const room::Night night = room::makeNight(r, 110.0);
        const fs::path mic = dir / "mic.wav";
        const fs::path played = dir / "played.flac";
        const fs::path out = dir / "clean.wav";
        fs::remove(mic);
        fs::remove(played);
        fs::remove(out);
        writeWav(mic, night.mic, kRate, 2);
        // At the recording's rate: a reference resampled from another loses the top few
        // per cent of the band, which this room's microphone, unlike a real one, still hears.
        writeWav(played, night.played, kRate, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        const CommandRun c =
            run("clean '" + mic.string() + "' --reference '" + played.string() + "' --output '" + out.string() + "'");
        ASSERT_EQ(c.exitCode, 0) << c.err;
        SF_INFO info {};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.samplerate, kRate);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, sf_count_t(night.mic.size()));
        std::vector<float> frames(size_t(info.frames) * 2);
        sf_readf_float(f, frames.data(), info.frames);
        sf_close(f);
        std::vector<float> left(size_t(info.frames));
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = frames[2 * i];
        EXPECT_GE(room::erleDb(night, left), 25.0);
        const room::Score s = room::score(night, left);
        EXPECT_EQ(s.found, 5);
        EXPECT_LE(std::abs(s.worstChangeDb), 3.0);
    }
}

TEST_F(EchoCommandsTest, BadInputIsOneLineAndExit2WithNothingWritten)
{
    room::RoomSettings r;
    r.rate = 8000;
    const room::Night night = room::makeNight(r, 12.0);
    const fs::path mic = dir / "mic.wav";
    const fs::path played = dir / "played.wav";
    writeWav(mic, night.mic, 8000);
    writeWav(played, night.played, 8000);
    std::ofstream(dir / "notes.txt") << "not a sound file\n";
    std::ofstream(dir / "empty.wav");
    std::ofstream(dir / "taken.wav") << "already here";
    const fs::path takes = dir / "takes";
    fs::create_directory(takes);
    const std::string m = "'" + mic.string() + "'";
    const std::string o = " --output-dir '" + takes.string() + "'";
    const std::string ref = " --reference '" + played.string() + "'";
    const std::string out = " --output '" + (dir / "out.wav").string() + "'";
    struct Case {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"detect " + m + o + " --reference '" + (dir / "missing.wav").string() + "'", "does not exist"},
        {"detect " + m + o + " --reference '" + dir.string() + "'", "not a regular file"},
        {"detect " + m + o + " --reference '" + (dir / "notes.txt").string() + "'", "notes.txt"},
        {"detect " + m + o + " --reference '" + (dir / "empty.wav").string() + "'", "empty.wav"},
        {"detect " + m + o + " --reference", "reference"},
        {"clean " + m + out, "--reference"},
        {"clean " + m + ref, "--output"},
        {"clean" + ref + out, "no input"},
        {"clean '" + (dir / "notes.txt").string() + "'" + ref + out, "notes.txt"},
        {"clean " + m + " --reference '" + (dir / "empty.wav").string() + "'" + out, "empty.wav"},
        {"clean " + m + ref + " --output '" + (dir / "taken.wav").string() + "'", "exists"},
        {"clean " + m + ref + " --output '" + (dir / "nowhere" / "out.wav").string() + "'", "out.wav"},
        {"clean " + m + ref + out + " --bogus", "--bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandRun res = run(c.args);
        EXPECT_EQ(res.exitCode, 2);
        ASSERT_FALSE(res.err.empty());
        const std::string first = res.err.substr(0, res.err.find('\n'));
        EXPECT_NE(first.find(c.says), std::string::npos) << res.err;
        // After a mistake in the arguments themselves, the usage follows, as with every command.
        if (lineCount(res.err) > 1) {
            EXPECT_NE(res.err.find("Usage: noisebed"), std::string::npos) << res.err;
        }
        EXPECT_TRUE(res.out.empty()) << res.out;
        EXPECT_TRUE(fs::is_empty(takes));
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
        EXPECT_EQ(slurp(dir / "taken.wav"), "already here");
    }
}

} // namespace
