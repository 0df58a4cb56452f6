// SPDX-License-Identifier: MIT
// The night's record: what the writer puts in a night file the reader gives
// back exactly, whether the file was closed or left as a crash leaves it;
// hostile files are refused or have their bad records skipped, never more; the
// nights' folder follows XDG_STATE_HOME and lists the newest night first; and
// a LISTEN session on fake inputs leaves a night with its levels and its takes.
#include "NoiseBuffer.h"
#include "recorder/HXRecorder.h"
#include "recorder/NightDataReader.h"
#include "recorder/NightDataWriter.h"
#include "recorder/NightJournal.h"
#include "recorder/NightStore.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class NightDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the six trailing X characters in place, so it needs a writable buffer;
        // tmpl.data() provides one, and the returned pointer names the created folder.
        std::string tmpl = (fs::temp_directory_path() / "noisebed-night-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    // Every file a test wrote under the folder goes with it, so no night or take outlives its
    // test.
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// Builds the night that the round-trip checks compare against: points with a gap in their seconds,
// plus two takes whose fields are start ms, length ms, peak in tenths of a dB and a bare file
// name.
NightData sample()
{
    NightData night;
    night.startMs = 1772920800000; // 2026-03-07 22:00:00 UTC
    night.utcOffsetSeconds = 3600;
    // The step is 1 except at s == 40, where it jumps to 60. Seconds 0–40 and 60–99 get points and
    // 41–59 get none, 81 points in all. Levels run from -500 to -440 and the floor stays at -520.
    for (uint32_t s = 0; s < 100; s += (s == 40 ? 20 : 1)) // a gap: the microphone was away
        night.points.push_back({s, int16_t(-500 + int(s % 7) * 10), int16_t(-520)});
    night.takes.push_back({12000, 7500, -80, "record_2026_03_07_23_00_10.wav"});
    night.takes.push_back({61000, 12000, -1000, "record_2026_03_07_23_01_01_2.wav"});
    return night;
}

TEST_F(NightDataTest, WhatIsWrittenIsReadBackClosedOrAsACrashLeavesIt)
{
    // At once, as detect keeps a night in memory.
    const NightData night = sample();
    NightData back;
    std::string why;
    // encode and parse work on bytes in memory, so this checks the format apart from any file.
    ASSERT_TRUE(NightDataReader::parse(NightDataWriter::encode(night), &back, &why)) << why;
    EXPECT_EQ(back, night);
    ASSERT_TRUE(NightDataWriter::save((dir / "saved.night").string(), night, &why)) << why;
    ASSERT_TRUE(NightDataReader::read((dir / "saved.night").string(), &back, &why)) << why;
    EXPECT_EQ(back, night);
    // save refuses a path that already exists, so a second save to the same name must fail.
    EXPECT_FALSE(NightDataWriter::save((dir / "saved.night").string(), night, &why)) << "never over a file";

    // As it goes: ten windows a second, the loudest of each second kept with its last floor.
    NightDataWriter writer;
    const std::string path = (dir / "live.night").string();
    // open writes the header at once, so a file is already on disk before any level arrives.
    ASSERT_TRUE(writer.open(path, night.startMs, night.utcOffsetSeconds, &why)) << why;
    // 250 windows 0.1 s apart cover seconds 0 to 24, ten windows in each.
    for (int w = 0; w < 250; ++w)
        writer.addLevel(w * 0.1, -60.0f + float(w % 10), -70.0f - float(w % 10) * 0.01f);
    writer.addTake(3.25, 7.5, -8.04f, "record_2026_03_07_23_00_03.wav");
    // The second take's name holds a path, so it is written but dropped when read back.
    writer.addTake(4.0, 1.0, -8.0f, "../outside.wav");
    // Not closed: the file holds the header, the take, and the seconds up to the last flush.
    NightDataReader::Notes notes;
    // The writer is still open. The reader sees only what has been flushed, and a record cut off
    // at the end is tolerated.
    ASSERT_TRUE(NightDataReader::read(path, &back, &why, &notes)) << why;
    // Some of the 25 seconds may still sit in the writer unflushed, hence a range rather than an
    // exact count.
    EXPECT_GE(back.points.size(), 20u);
    EXPECT_LT(back.points.size(), 25u);
    ASSERT_EQ(back.takes.size(), 1u) << "a name that is not bare is not kept";
    // Seconds become ms (3.25 → 3250, 7.5 → 7500). The peak is stored in tenths of a dB, so -8.04
    // becomes -80.4, rounded to -80.
    EXPECT_EQ(back.takes[0], (NightTake {3250, 7500, -80, "record_2026_03_07_23_00_03.wav"}));
    // close writes out the seconds still held, so the next read sees all 25.
    writer.close();
    ASSERT_TRUE(NightDataReader::read(path, &back, &why, &notes)) << why;
    ASSERT_EQ(back.points.size(), 25u);
    for (uint32_t s = 0; s < 25; ++s)
        EXPECT_EQ(back.points[s], (NightPoint {s, -510, -701})) << "second " << s;
    EXPECT_EQ(notes.skipped, 0u);
    EXPECT_FALSE(notes.truncated);
    EXPECT_DOUBLE_EQ(back.seconds(), 25.0);
}

// A header with these fields, then the records given.
std::string header(uint16_t version = 1, uint16_t length = 24, int64_t startMs = 1772920800000, int32_t offset = 0)
{
    // The header is an 8-byte tag, then version (2), header length (2), start ms (8) and UTC
    // offset (4), 24 bytes in all. These are the bytes the parse cases tamper with.
    std::string s = "NBNIGHT\n";
    // Writes the low n bytes of v, least significant first.
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            s += char((v >> (8 * i)) & 0xFF);
    };
    put(version, 2);
    put(length, 2);
    put(uint64_t(startMs), 8);
    put(uint32_t(offset), 4);
    // Pads with zero bytes up to the stated length, so header(1, 40) gets 16 extra bytes. It never
    // shortens, so header(1, 8) keeps all 24 bytes while claiming 8.
    s.resize(std::max<size_t>(s.size(), length), '\0');
    return s;
}

std::string point(uint32_t second, int16_t level = -400, int16_t floor = -500)
{
    std::string s;
    // Built with the writer's own appendPoint, so the hostile cases share the writer's exact point
    // record.
    NightDataWriter::appendPoint(&s, {second, level, floor});
    return s;
}

// Builds a take record by hand so that bad names, lengths and peaks can be written that the writer
// would not produce: a tag 'T', a payload length byte, then start, length, peak and the name.
std::string take(const std::string& name, uint32_t startMs = 1000, uint32_t lengthMs = 5000, int16_t peak = -100)
{
    std::string s = "T";
    // 10 is the fixed part of the payload (4 bytes start, 4 bytes length, 2 bytes peak), and the
    // name follows. "record.wav" gives a length byte of 20.
    s += char(10 + name.size());
    for (uint64_t v : {uint64_t(startMs), uint64_t(lengthMs)})
        for (int i = 0; i < 4; ++i)
            s += char((v >> (8 * i)) & 0xFF);
    // The peak goes in two's complement, low byte first: -100 is 0xFF9C, written as 0x9C then
    // 0xFF.
    s += char(uint16_t(peak) & 0xFF);
    s += char(uint16_t(peak) >> 8);
    return s + name;
}

TEST_F(NightDataTest, HostileFilesAreRefusedOrHaveTheirBadRecordsSkipped)
{
    // A case with a refusal must fail with that text somewhere in the reason. Any other case must
    // read, with the counts of points, takes and skipped records and the truncation flag shown.
    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal; // part of the reason; nullptr: read
        size_t points;
        size_t takes;
        size_t skipped;
        bool truncated;
    };
    // Two points and one take after a valid header, reused below whole and cut short.
    const std::string good = header() + point(0) + point(1) + take("record_2026_03_07_23_00_00.wav");
    // A header claiming more bytes than the 24 present is refused outright. A bad record inside is
    // skipped by its length byte; for example, "Z" with length 3 skips xyz and the point after it
    // still reads. Of the seconds 5, 5, 4, 6, only 5 and 6 are kept. Levels of 101 and floors of
    // -1001 are skipped, while -1000 and 100 pass. Cutting 3 bytes from the take loses only the
    // take and sets truncated.
    const Case cases[] = {
        {"empty", "", "not a night file", 0, 0, 0, false},
        {"another file", "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x40\x1f\0\0", "not a night file", 0, 0, 0, false},
        {"header cut short", header().substr(0, 20), "not a night file", 0, 0, 0, false},
        {"a later version", header(2), "version 2", 0, 0, 0, false},
        {"a header length too short", header(1, 8), "damaged header", 0, 0, 0, false},
        {"a header longer than the file", header().substr(0, 24).replace(10, 2, "\xff\x7f"), "damaged header", 0, 0, 0, false},
        {"a start before 1970", header(1, 24, -5), "damaged header", 0, 0, 0, false},
        {"an offset of 20 hours", header(1, 24, 0, 20 * 3600), "damaged header", 0, 0, 0, false},
        {"a whole night", good, nullptr, 2, 1, 0, false},
        {"a longer header of a later minor change", header(1, 40) + point(0), nullptr, 1, 0, 0, false},
        {"cut in the last record", good.substr(0, good.size() - 3), nullptr, 2, 0, 0, true},
        {"cut after a tag", header() + point(0) + "L", nullptr, 1, 0, 0, true},
        {"an unknown record", header() + "Z\x03xyz" + point(5), nullptr, 1, 0, 1, false},
        {"a point of the wrong size", header() + std::string("L\x04\0\0\0\0", 6) + point(1), nullptr, 1, 0, 1, false},
        {"seconds that do not rise", header() + point(5) + point(5) + point(4) + point(6), nullptr, 2, 0, 2, false},
        {"a night longer than a week", header() + point(0) + point(NightDataReader::kMaxSeconds), nullptr, 1, 0, 1, false},
        {"levels out of range", header() + point(0, 101) + point(1, -400, -1001) + point(2, -1000, 100), nullptr, 1, 0, 2, false},
        {"take names that reach outside the store",
         header() + take("../record.wav") + take("a/b.wav") + take(std::string("x\0y", 3)) + take("..") + take("."),
         nullptr, 0, 0, 5, false},
        {"a take without a name", header() + take(""), nullptr, 0, 0, 1, false},
        {"a take longer than a day", header() + take("record.wav", 0, 24 * 3600 * 1000 + 1), nullptr, 0, 0, 1, false},
        {"a take with a peak out of range", header() + take("record.wav", 0, 1000, 200), nullptr, 0, 0, 1, false},
        {"larger than a night file can be", header() + std::string(NightDataReader::kMaxBytes, 'L'), "larger", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NightData night;
        std::string why;
        NightDataReader::Notes notes;
        const bool read = NightDataReader::parse(c.bytes, &night, &why, &notes);
        if (c.refusal) {
            EXPECT_FALSE(read);
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            // On refusal the output stays default-constructed rather than holding whatever was
            // read before the fault.
            EXPECT_EQ(night, NightData {}) << "nothing half-read is given";
            continue;
        }
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(night.points.size(), c.points);
        EXPECT_EQ(night.takes.size(), c.takes);
        EXPECT_EQ(notes.skipped, c.skipped);
        EXPECT_EQ(notes.truncated, c.truncated);
        // What was read is a night the writer writes again unchanged.
        NightData again;
        // Whatever the reader salvaged must encode and parse back unchanged, so skipping never
        // leaves a night the writer cannot represent.
        ASSERT_TRUE(NightDataReader::parse(NightDataWriter::encode(night), &again, &why));
        EXPECT_EQ(again, night);
    }

    std::string why;
    NightData night;
    EXPECT_FALSE(NightDataReader::read((dir / "none.night").string(), &night, &why));
    EXPECT_NE(why.find("cannot be opened"), std::string::npos) << why;
    // The temporary folder itself exists but is a directory, which the reader rejects differently
    // from a missing path.
    EXPECT_FALSE(NightDataReader::read(dir.string(), &night, &why));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}

// Sets or unsets an environment variable for one scope, then restores the earlier value, or its
// absence, in the destructor.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The comma expression both copies the old value and records that there was one. Only a
        // copy is kept, since getenv's buffer can change after setenv.
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        // A null value means the variable is removed for the scope rather than set to empty.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST_F(NightDataTest, TheNightsLiveInTheStateFolderNewestFirst)
{
    {
        // A relative XDG_STATE_HOME is ignored, so the folder falls back to HOME/.local/state.
        ScopedEnv state("XDG_STATE_HOME", "relative/state");
        ScopedEnv home("HOME", "/home/sleeper");
        EXPECT_EQ(NightStore::folder(), "/home/sleeper/.local/state/noisebed/nights") << "a relative value is ignored";
    }
    {
        // With neither variable set there is no folder to name, and makeFolder must fail instead
        // of creating one somewhere.
        ScopedEnv state("XDG_STATE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(NightStore::folder(), "");
        std::string why;
        EXPECT_FALSE(NightStore::makeFolder(&why));
    }
    ScopedEnv state("XDG_STATE_HOME", (dir / "state").c_str());
    EXPECT_EQ(NightStore::folder(), (dir / "state/noisebed/nights").string());
    // list on a folder that does not exist yet returns empty rather than failing.
    EXPECT_TRUE(NightStore::list().empty()) << "no folder yet";
    std::string why;
    ASSERT_TRUE(NightStore::makeFolder(&why)) << why;
    // Only the owner's read, write and search bits may be set on the created folder.
    EXPECT_EQ(fs::status(NightStore::folder()).permissions() & fs::perms::all, fs::perms::owner_all);

    const int64_t at = 1772920800000; // 22:00:00 UTC
    // The name uses local time, the UTC start shifted by the offset, so 3600 s puts it one hour
    // after the UTC hour.
    EXPECT_EQ(NightStore::nameFor(at, 3600), "night_2026_03_07_23_00_00.night");
    const std::string folder = NightStore::folder();
    // The third start repeats the first, whose name is already taken, so unusedPath adds a "_2"
    // suffix.
    for (int64_t ms : {at, at + 3600000, at}) {
        const std::string path = NightStore::unusedPath(folder, ms, 3600);
        std::ofstream(path) << "x";
    }
    // A file without the night name form is not listed.
    std::ofstream(folder + "/notes.txt") << "x";
    std::vector<std::string> names;
    for (const std::string& p : NightStore::list())
        names.push_back(fs::path(p).filename().string());
    // Newest first puts the "_2" file ahead of its plain twin, because it was started later.
    EXPECT_EQ(names, (std::vector<std::string> {"night_2026_03_08_00_00_00.night", "night_2026_03_07_23_00_00_2.night",
                                                "night_2026_03_07_23_00_00.night"}));
}

// ---- a LISTEN session ------------------------------------------------------------------------

class NightListenTest : public NightDataTest {
protected:
    // Seconds of steady noise, or of loud sound, in 50 ms buffers; the journal's clock goes with them.
    void hear(double seconds, bool loud)
    {
        // startListening must have opened a fake input already; the test asserts this before
        // calling hear.
        fakes::FakeAudioInput* input = platform.inputs.last();
        // 400 frames of two interleaved channels make one 50 ms buffer, so 20 buffers make a
        // second.
        std::vector<int16_t> frames(400 * 2);
        for (int b = 0; b < int(seconds * 20); ++b) {
            // 0.3 against 0.003 puts loud noise 100 times (40 dB) above the quiet noise.
            testsupport::fillNoise(frames, state, loud ? 0.3 : 0.003);
            // The clock advances before each buffer is delivered, so the journal stamps the buffer
            // at its end.
            nowMs += 50;
            input->capture(frames.data(), 400);
        }
    }

    // Members are built in declaration order, so the fake platform and the log capture exist
    // before the recorder is constructed.
    fakes::FakePlatform platform;
    fakes::LogCapture log;
    HXRecorderDelegate* noDelegate = nullptr;
    HXRecorder recorder {noDelegate};
    // Seed passed to fillNoise on every buffer.
    uint64_t state = 7;
    int64_t nowMs = 1772920800000;
};

TEST_F(NightListenTest, ASessionLeavesItsLevelsAndTakesAsANight)
{
    NightJournal journal(dir.string());
    // The journal takes its time from nowMs, which hear advances 50 ms per buffer.
    journal.setClock([this] { return nowMs; });
    recorder.setListenerObserver(&journal);
    recorder.startListening();
    ASSERT_NE(platform.inputs.last(), nullptr);
    hear(20, false);
    // 20 s quiet, 1 s loud and 20 s quiet: 41 s so far.
    hear(1, true);
    hear(20, false);
    // The night so far is on disk while the session goes on.
    NightData night;
    std::string why;
    ASSERT_TRUE(NightDataReader::read(journal.path(), &night, &why)) << why;
    // Of 41 seconds at least 30 must already be flushed while the session is still open.
    EXPECT_GE(night.points.size(), 30u);
    // The take (2 s before the sound, 1 s of sound, 4 s after) ended at about 25 s, so it is
    // already in the file.
    ASSERT_EQ(night.takes.size(), 1u);
    // Another 11 s brings the session to 52 s, hence about 52 points below.
    hear(1, true);
    hear(10, false);
    recorder.stopListening();

    EXPECT_EQ(fs::path(journal.path()).parent_path(), dir);
    ASSERT_TRUE(NightDataReader::read(journal.path(), &night, &why)) << why;
    // The start is nowMs at startListening, before any buffer was heard.
    EXPECT_EQ(night.startMs, 1772920800000);
    EXPECT_NEAR(double(night.points.size()), 52.0, 1.0) << "one point a second";
    ASSERT_EQ(night.takes.size(), 2u);
    // The first take: 2 s before the sound at 20 s, the sound, 4 s after.
    EXPECT_NEAR(night.takes[0].startMs, 18000, 300);
    EXPECT_NEAR(night.takes[0].lengthMs, 7000, 200);
    // Take names come from the fake platform's time, not the journal's clock. Both takes fall in
    // the same second of it, so the second one carries "_2".
    EXPECT_EQ(night.takes[0].name, "record_2015_03_07_14_05_09.wav");
    EXPECT_EQ(night.takes[1].name, "record_2015_03_07_14_05_09_2.wav");
    // Peaks are in tenths of a dB, so -120..-80 is -12..-8 dB.
    EXPECT_GT(night.takes[0].peak, -120) << "about -10 dBFS";
    EXPECT_LT(night.takes[0].peak, -80);
    // Loud where the sound was, quiet elsewhere, above the floor then.
    EXPECT_GT(NightData::decibels(night.points[20].level), -20.0f);
    EXPECT_LT(NightData::decibels(night.points[10].level), -45.0f);
    // At least 20 dB (200 tenths) above the floor measured at that moment.
    EXPECT_GT(night.points[20].level, night.points[20].floor + 200);

    // The next session is a night of its own, even without a take; one switched off again at once is none.
    const std::string first = journal.path();
    // The next session starts an hour after the first one ended.
    nowMs += 3600000;
    recorder.startListening();
    hear(61, false);
    recorder.stopListening();
    EXPECT_NE(journal.path(), first);
    ASSERT_TRUE(NightDataReader::read(journal.path(), &night, &why)) << why;
    EXPECT_EQ(night.takes.size(), 0u);
    // Its start is the base time plus the first session's 52 s plus the hour.
    EXPECT_EQ(night.startMs, 1772920800000 + 52000 + 3600000);
    recorder.startListening();
    const std::string brief = journal.path();
    // The file exists from the start of the session, before any point has been written.
    EXPECT_TRUE(fs::exists(brief)) << "kept from the start, in case of a crash";
    hear(20, false);
    recorder.stopListening();
    // A 20 s session with no take is deleted at stop, while the 61 s one above was kept.
    EXPECT_FALSE(fs::exists(brief));
    // Only the first two nights remain in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(NightListenTest, ANightThatCannotBeKeptCostsTheSessionNothing)
{
    // The folder does not exist, so the journal cannot create its file.
    NightJournal journal((dir / "no" / "such" / "folder").string());
    recorder.setListenerObserver(&journal);
    recorder.startListening();
    hear(10, false);
    hear(1, true);
    hear(6, false);
    recorder.stopListening();
    // Recording the take does not depend on the night file; the take still lands in the documents
    // folder.
    EXPECT_TRUE(platform.files.has("record_2015_03_07_14_05_09.wav")) << "the take is kept";
    EXPECT_TRUE(log.contains("the night is not kept")) << "said once in the log";
}

} // namespace
