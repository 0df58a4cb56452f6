// SPDX-License-Identifier: MIT
// `noisebed detect` run as a user runs it: a night made here (steady noise with
// a few sounds in it, at 44.1 kHz mono, as a phone or a field recorder writes
// it) gives exactly its takes, named from --start, in the take format, with the
// sound inside, the timeline picture and the night kept for the window; bad
// input is one line and exit 2 with nothing left in the folder.
#include "CommandRun.h"
#include "ToneMeasure.h"
#include "recorder/NightDataReader.h"
#include "recorder/NightStore.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using DetectRun = testsupport::CommandRun;
using testsupport::slurp;

// getline drops the terminators and yields no empty final piece. So "a\nb\n" gives two lines and
// empty text gives none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A tone of freq hertz that sounds from start for seconds, both measured in seconds from the start
// of the night.
struct Burst {
    double start;
    double seconds;
    double freq;
};

// Steady noise at -50 dBFS with tone bursts 30 dB louder, mono, at rate.
void writeNight(const fs::path& path, int rate, double seconds, const std::vector<Burst>& bursts)
{
    // The file is 16-bit PCM WAV, mono, at the caller's rate.
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // The fixed seed makes the noise identical on every run.
    uint64_t state = 12345;
    std::vector<float> block(4096);
    // The frame count is truncated. For example, 300 s at 44100 Hz gives 13,230,000 frames,
    // written in blocks of 4096 with a shorter last block.
    const auto total = static_cast<long long>(seconds * rate);
    for (long long at = 0; at < total; at += static_cast<long long>(block.size())) {
        // n is the block size, clipped to the frames that remain.
        const size_t n = size_t(std::min<long long>(static_cast<long long>(block.size()), total - at));
        for (size_t i = 0; i < n; ++i) {
            // These are xorshift steps with shifts 13, 7 and 17. The top 53 bits of the state then
            // give a uniform value in [0, 1), mapped to [−1, 1).
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Uniform noise in [−a, a] has an RMS of a/√3. Scaling by 0.00316·√3 therefore gives
            // an RMS of 0.00316, the −50 dBFS of the function comment.
            block[i] = float(0.00316 * std::sqrt(3.0) * (double(state >> 11) / double(1ULL << 53) * 2.0 - 1.0));
        }
        // t0 and t1 bound the block in seconds, so a burst outside the block is skipped without
        // testing each sample.
        const double t0 = double(at) / rate;
        const double t1 = double(at + static_cast<long long>(n)) / rate;
        for (const Burst& b : bursts) {
            // A burst is skipped when it starts at or after the block's end, or ends at or before
            // the block's start.
            if (b.start >= t1 || b.start + b.seconds <= t0)
                continue;
            for (size_t i = 0; i < n; ++i) {
                const double t = double(at + static_cast<long long>(i)) / rate;
                // The interval is half-open: a sample at exactly start + seconds gets no tone.
                if (t >= b.start && t < b.start + b.seconds)
                    block[i] += float(0.1 * std::sin(2 * M_PI * b.freq * t));
            }
        }
        // Only the n frames filled in this pass are written.
        sf_writef_float(f, block.data(), sf_count_t(n));
    }
    sf_close(f);
}

using testsupport::tonePower;

class DetectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-detect-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        // The takes folder starts out empty inside the test folder, so takesInFolder sees only
        // what detect wrote.
        out = dir / "takes";
        fs::create_directory(out);
        // Nights kept with --night go to the test's own folder.
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }

    // args is shell text that follows the subcommand.
    DetectRun detect(const std::string& args) { return testsupport::runCommand(NOISEBED_BINARY, dir, "detect " + args); }
    std::vector<std::string> takesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out))
            names.push_back(e.path().filename().string());
        // Sorting makes the comparison independent of the directory's iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    fs::path out;
};

TEST_F(DetectTest, ANightGivesItsTakesNamedFromTheStartAndItsPicture)
{
    const fs::path night = dir / "night.wav";
    // A 300 s night with three sounds: 1.5 s of 440 Hz at 60 s, 3 s of 660 Hz at 90 s and 0.8 s of
    // 880 Hz at 200 s.
    writeNight(night, 44100, 300, {{60, 1.5, 440}, {60 + 30, 3, 660}, {200, 0.8, 880}});
    const fs::path picture = dir / "night.png";
    const DetectRun r = detect("'" + night.string() + "' --output-dir '" + out.string()
                         + "' --start '2026-03-07 23:00:00' --timeline '" + picture.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Takes begin 2 s before each sound: 23:00:58, 23:01:28, 23:03:18.
    const std::vector<std::string> expected = {"record_2026_03_07_23_00_58.wav", "record_2026_03_07_23_01_28.wav",
                                               "record_2026_03_07_23_03_18.wav"};
    EXPECT_EQ(takesInFolder(), expected);
    const auto printed = lines(r.out);
    // Four stdout lines: one per take, then a summary line that carries the count.
    ASSERT_EQ(printed.size(), 4u) << r.out;
    EXPECT_EQ(printed[0].rfind("2026-03-07 23:00:58", 0), 0u) << printed[0];
    EXPECT_NE(printed[0].find("7.5 s"), std::string::npos) << "2 s before, 1.5 s of sound, 4 s after: " << printed[0];
    EXPECT_NE(printed[0].find("dBFS"), std::string::npos);
    // The same 2 s before and 4 s after applied to the 3 s sound: 2 + 3 + 4 = 9.0 s.
    EXPECT_NE(printed[1].find("9.0 s"), std::string::npos) << printed[1];
    EXPECT_NE(printed[3].find("3 takes"), std::string::npos) << printed[3];
    EXPECT_TRUE(r.err.empty()) << "no progress bar off a terminal: " << r.err;

    const double freqs[] = {440, 660, 880};
    for (size_t k = 0; k < expected.size(); ++k) {
        SF_INFO info {};
        SNDFILE* f = sf_open((out / expected[k]).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << expected[k];
        // Takes come out at 8000 Hz, stereo, 16-bit PCM, although the night is 44.1 kHz mono.
        EXPECT_EQ(info.samplerate, 8000);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // The buffer is interleaved, with two shorts per frame.
        std::vector<short> audio(size_t(info.frames) * 2);
        sf_readf_short(f, audio.data(), info.frames);
        sf_close(f);
        // The sound is inside, 2 s in, and it is this take's sound.
        const double own = tonePower(audio, freqs[k], 2 * 8000 + 800, 2 * 8000 + 4800);
        // The same range is measured at the next take's frequency, (k + 1) % 3. That tone must be
        // at least 100 times weaker than the take's own.
        const double other = tonePower(audio, freqs[(k + 1) % 3], 2 * 8000 + 800, 2 * 8000 + 4800);
        EXPECT_GT(own, 1e-3) << expected[k];
        EXPECT_LT(other, own / 100) << expected[k];
        // Index 2·8000·3 = 48000 is even, so it and the next value are the two channels of one
        // frame. Equal values show the mono night was copied to both.
        EXPECT_EQ(audio[2 * 8000 * 3], audio[2 * 8000 * 3 + 1]) << "a mono night goes to both channels";
    }

    QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull()) << "the timeline is a picture";
    EXPECT_EQ(image.width(), 1600);
    EXPECT_GT(image.height(), 200);
    // The takes are marked: reddish bands at 20 %, 30 % and 67 % of the plot's width.
    int marked = 0;
    // The plot starts 56 px from the left and leaves 16 px on the right, giving 1528 px of width.
    const int plotLeft = 56;
    const int plotWidth = 1600 - 56 - 16;
    // Each fraction falls inside one sound. For example, 60.5/300 ≈ 0.2017 maps to x = 56 +
    // int(0.2017 × 1528) = 364.
    for (double at : {60.5 / 300, 91.0 / 300, 200.2 / 300}) {
        // The pixel is read a quarter of the way down. It counts as marked when red exceeds blue
        // by more than 40.
        const QColor c = image.pixelColor(plotLeft + int(at * plotWidth), image.height() / 4);
        if (c.red() > c.blue() + 40)
            ++marked;
    }
    EXPECT_EQ(marked, 3);
    // 150 s lies between the take ending near 97 s and the sound at 200 s, so red may exceed blue
    // by at most 10 there.
    const QColor quiet = image.pixelColor(plotLeft + int(0.5 * plotWidth), image.height() / 4);
    EXPECT_LE(quiet.red(), quiet.blue() + 10) << "no mark where nothing happened";
}

TEST_F(DetectTest, ANightIsKeptWithItsLevelsAndTakesWhenAsked)
{
    const fs::path night = dir / "night.wav";
    // A 120 s night with sounds at 30 s and 80 s.
    writeNight(night, 44100, 120, {{30, 1.5, 440}, {80, 3, 660}});
    const DetectRun r = detect("'" + night.string() + "' --output-dir '" + out.string()
                               + "' --start '2026-03-07 23:00:00' --night");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> nights = NightStore::list();
    ASSERT_EQ(nights.size(), 1u);
    // The kept night is named from the --start time.
    EXPECT_EQ(fs::path(nights[0]).filename(), "night_2026_03_07_23_00_00.night");
    EXPECT_NE(r.out.find("night kept in " + nights[0]), std::string::npos) << r.out;

    NightData kept;
    std::string why;
    ASSERT_TRUE(NightDataReader::read(nights[0], &kept, &why)) << why;
    // Adding the UTC offset turns the stored start into local wall-clock milliseconds, so the
    // check holds in any time zone.
    EXPECT_EQ(kept.startMs + kept.utcOffsetSeconds * 1000LL, 1772924400000) << "23:00:00 local";
    // 120 s gives 120 points, numbered 0 to 119.
    ASSERT_EQ(kept.points.size(), 120u) << "one point a second";
    EXPECT_EQ(kept.points.front().second, 0u);
    EXPECT_EQ(kept.points.back().second, 119u);
    // The steady noise (-50 dBFS at 44.1 kHz, of which the band up to 4 kHz keeps -57) and its floor; the tones
    // 30 dB louder than the noise.
    EXPECT_NEAR(NightData::decibels(kept.points[10].level), -57.0f, 2.0f);
    EXPECT_NEAR(NightData::decibels(kept.points[60].floor), -58.0f, 2.0f);
    EXPECT_NEAR(NightData::decibels(kept.points[30].level), -23.0f, 3.0f);
    EXPECT_NEAR(NightData::decibels(kept.points[81].level), -23.0f, 3.0f);
    ASSERT_EQ(kept.takes.size(), 2u);
    EXPECT_EQ(kept.takes[0].name, "record_2026_03_07_23_00_28.wav");
    // The take starts 2 s before the sound at 30 s, so at 28000 ms. It lasts 2 + 1.5 + 4 = 7.5 s,
    // with 150 ms of tolerance on both.
    EXPECT_NEAR(kept.takes[0].startMs, 28000, 150);
    EXPECT_NEAR(kept.takes[0].lengthMs, 7500, 150);
    EXPECT_NEAR(kept.takes[0].peak, -200, 5) << "the tone's peak, 0.1";
    EXPECT_EQ(kept.takes[1].name, "record_2026_03_07_23_01_18.wav");
    // The second take lasts 2 + 3 + 4 = 9 s.
    EXPECT_NEAR(kept.takes[1].lengthMs, 9000, 150);

    // Asked again for the same start: a night of its own beside the first.
    ASSERT_EQ(detect("'" + night.string() + "' --output-dir '" + (dir / "state").string()
                     + "' --start '2026-03-07 23:00:00' --night").exitCode, 0);
    ASSERT_EQ(NightStore::list().size(), 2u);
    // The second night gets a _2 suffix instead of replacing the first, and list()[0] is expected
    // to be that new one.
    EXPECT_EQ(fs::path(NightStore::list()[0]).filename(), "night_2026_03_07_23_00_00_2.night");

    // An interrupted run leaves no night.
    std::vector<Burst> bursts;
    // One 2 s sound every 20 s from 10 s to 1790 s: 90 sounds in a 30-minute night at 8000 Hz.
    for (double t = 10; t < 1800; t += 20)
        bursts.push_back({t, 2, 440});
    writeNight(dir / "long.wav", 8000, 1800, bursts);
    // timeout sends SIGINT after 0.7 s, and --preserve-status returns the program's own status
    // instead of timeout's.
    const std::string cmd = "timeout --preserve-status -s INT 0.7 '" NOISEBED_BINARY "' detect '" + (dir / "long.wav").string()
                            + "' --output-dir '" + out.string() + "' --start '2026-03-08 23:00:00' --night >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // Only status 130 means the run was interrupted. If detect finished within 0.7 s, its night
    // was legitimately kept, so the count is not checked.
    if (WEXITSTATUS(status) == 130) {
        EXPECT_EQ(NightStore::list().size(), 2u);
    }
}

TEST_F(DetectTest, DefaultStartIsTheModificationTimeLessTheLength)
{
    const fs::path night = dir / "short.wav";
    // A 40 s night with a 1 s sound at 20 s.
    writeNight(night, 8000, 40, {{20, 1, 440}});
    // Modified at 2026-01-02 03:04:40 local time: the night began at 03:04:00.
    std::tm tm {};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 mean 2026 and January. tm_isdst −1
    // lets mktime decide on daylight saving.
    tm.tm_year = 126;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 3;
    tm.tm_min = 4;
    tm.tm_sec = 40;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    // touch -d @ takes epoch seconds and sets only the modification time.
    const std::string touch = "touch -m -d @" + std::to_string(when) + " '" + night.string() + "'";
    ASSERT_EQ(std::system(touch.c_str()), 0);
    const DetectRun r = detect("'" + night.string() + "' --output-dir '" + out.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 03:04:40 less 40 s is 03:04:00. The take starts at 20 − 2 = 18 s, so it is named 03_04_18.
    EXPECT_EQ(takesInFolder(), std::vector<std::string> {"record_2026_01_02_03_04_18.wav"});
}

TEST_F(DetectTest, ExistingTakesAreNeverReplaced)
{
    const fs::path night = dir / "night.wav";
    writeNight(night, 8000, 30, {{10, 1, 440}});
    // A file already has the name the first take would get (23:00:10 less 2 s).
    std::ofstream(out / "record_2026_03_07_23_00_08.wav") << "mine";
    const DetectRun r = detect("'" + night.string() + "' --output-dir '" + out.string() + "' --start '2026-03-07 23:00:00'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(slurp(out / "record_2026_03_07_23_00_08.wav"), "mine");
    // The new take is written beside that file with a _2 suffix.
    EXPECT_TRUE(fs::exists(out / "record_2026_03_07_23_00_08_2.wav"));
}

TEST_F(DetectTest, BadInputIsOneLineAndExit2WithNothingLeftBehind)
{
    const fs::path night = dir / "night.wav";
    writeNight(night, 8000, 20, {{10, 1, 440}});
    const fs::path played = dir / "played.wav";
    writeNight(played, 8000, 5, {{1, 1, 440}});
    // The inputs' bytes are read before the cases and compared after them, to show that no case
    // changed an input.
    const std::string nightBytes = slurp(night), playedBytes = slurp(played);
    std::ofstream(dir / "notes.txt") << "not a sound file at all\n";
    const fs::path readOnly = dir / "locked";
    fs::create_directory(readOnly);
    // A folder with only read and execute permission stands for an output folder that cannot be
    // written.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // Root can write there anyway, so the unwritable-folder case is added only for other users.
    const bool root = geteuid() == 0;
    const std::string n = "'" + night.string() + "'";
    const std::string o = " --output-dir '" + out.string() + "'";
    struct Case {
        std::string args;
        std::string says;
    };
    // says is text that must appear on the first stderr line.
    std::vector<Case> cases = {
        {"'" + (dir / "missing.wav").string() + "'" + o, "does not exist"},
        {"'" + (dir / "notes.txt").string() + "'" + o, "notes.txt"},
        {"'" + dir.string() + "'" + o, "not a regular file"},
        {n, "--output-dir"},
        {n + " --output-dir '" + (dir / "nowhere").string() + "'", "does not exist"},
        {n + " --output-dir '" + night.string() + "'", "not a folder"},
        {n + o + " --threshold-db loud", "--threshold-db"},
        {n + o + " --threshold-db 0", "--threshold-db"},
        {n + o + " --threshold-db ' 12'", "--threshold-db"},
        {n + o + " --start yesterday", "--start"},
        {n + o + " --start '2026-13-01 00:00:00'", "--start"},
        {n + o + " --bogus", "--bogus"},
        {n + o + " --timeline", "--timeline"},
        {n + o + " --timeline '" + (dir / "nowhere" / "x.png").string() + "'", "does not exist"},
        // The picture would replace the recording, or what was played.
        {n + o + " --timeline " + n, "would be replaced"},
        {n + o + " --reference '" + played.string() + "' --timeline '" + played.string() + "'", "would be replaced"},
        {o, "no input"},
    };
    if (!root)
        cases.push_back({n + " --output-dir '" + readOnly.string() + "'", "cannot be written"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const DetectRun r = detect(c.args);
        EXPECT_EQ(r.exitCode, 2);
        // One line; a mistake in the arguments themselves is followed by the usage, as every command does.
        const std::vector<std::string> said = lines(r.err);
        ASSERT_FALSE(said.empty());
        // Any later line must be the usage header or one of its indented lines.
        for (size_t i = 1; i < said.size(); ++i)
            EXPECT_TRUE(said[i].rfind("Usage: noisebed detect", 0) == 0 || said[i].rfind("    ", 0) == 0) << r.err;
        EXPECT_NE(said[0].find(c.says), std::string::npos) << r.err;
        // Every message starts with the program and command prefix.
        EXPECT_EQ(r.err.rfind("noisebed detect: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_TRUE(takesInFolder().empty());
    }
    EXPECT_TRUE(slurp(night) == nightBytes && slurp(played) == playedBytes) << "an input was changed";
    // Write permission is restored so that TearDown's remove_all can delete the folder.
    fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(DetectTest, AnInterruptedRunLeavesOnlyWholeTakes)
{
    // A long night with a sound every 20 s; the run is stopped part-way.
    const fs::path night = dir / "long.wav";
    std::vector<Burst> bursts;
    for (double t = 10; t < 1800; t += 20)
        bursts.push_back({t, 2, 440});
    writeNight(night, 8000, 1800, bursts);
    const std::string cmd = "timeout --preserve-status -s INT 0.7 '" NOISEBED_BINARY "' detect '" + night.string() + "' --output-dir '"
                            + out.string() + "' --start '2026-03-07 23:00:00' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    // 130 means the signal arrived; 0 means the run finished first.
    EXPECT_TRUE(code == 130 || code == 0) << code;
    for (const std::string& name : takesInFolder()) {
        SF_INFO info {};
        SNDFILE* f = sf_open((out / name).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << name << " is a whole take";
        sf_close(f);
        EXPECT_EQ(name.rfind("record_", 0), 0u) << "no temporary file is left: " << name;
        // Each sound gives 2 + 2 + 4 = 8 s at 8000 Hz. Allowing 0.15 s shows that no take was left
        // half written.
        EXPECT_NEAR(double(info.frames) / 8000, 8.0, 0.15) << name << " is not cut short";
    }
}

} // namespace
