// SPDX-License-Identifier: MIT
// The recorder against fake platform recorders and players and a temporary
// documents folder: new take names, the order of the state reports, failures,
// and deletion.
#include "recorder/HXRecorder.h"
#include "recorder/RecordStore.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Turns each delegate report into a short token, "rec:1" or "rec:0" for recording and "play:1" or
// "play:0" for playback, and appends it, so a test can compare the whole order of reports with one
// equality check.
class EventLog : public HXRecorderDelegate {
public:
    void recordingStateChangedToRecording(bool recording) override { events.push_back(recording ? "rec:1" : "rec:0"); }
    void playingRecordPlaybackStateChangedToPlaying(bool playing) override
    {
        events.push_back(playing ? "play:1" : "play:0");
    }
    // Only grows; tests clear it after setting up so that only the reports of the step under test
    // are compared.
    Lines events;
};

// The name the recorder gives a new take at the fake clock's starting time: "record_", the clock
// text in the pattern checked below, then ".wav".
const std::string kTake = "record_2015_03_07_14_05_09.wav";

class RecorderTest : public ::testing::Test {
protected:
    // Joins with "/" rather than a path operator, so the result matches what the fake URLs return
    // from absoluteString() and path().
    std::string pathOf(const std::string& name) const { return platform.files.docs.string() + "/" + name; }

    // A current recording with a file behind it, playing back.
    void playBack(const std::string& name)
    {
        // Creates the file first, so the current name has something behind it when playback opens
        // it.
        platform.files.touch(name);
        recorder.setPlaybackFilename(name);
        recorder.startPlayback();
    }

    // Declared before the recorder, so the fakes exist when it is built and are destroyed only
    // after it.
    fakes::FakePlatform platform;
    // Captures log lines from the fixture's construction on; tests that count lines clear it first
    // or rely on nothing having been logged before.
    fakes::LogCapture log;
    EventLog delegate;
    // The delegate is declared above, so it outlives the recorder that holds its address.
    HXRecorder recorder{&delegate};
};

// ---- names of new takes ------------------------------------------------------------------

TEST_F(RecorderTest, DestinationFilenameIsTheLocalSecond)
{
    EXPECT_EQ(recorder.destinationFilename(), kTake);
    EXPECT_EQ(platform.clock.lastPattern, "yyyy_MM_dd_HH_mm_ss");
    // The name depends only on the clock text, so two calls in the same second give the same name.
    EXPECT_EQ(recorder.destinationFilename(), kTake) << "two names within one second are equal";
    platform.files.touch(kTake);
    // Even with kTake on disk the plain name is unchanged; avoiding a taken name is left to the
    // steps that create a take.
    EXPECT_EQ(recorder.destinationFilename(), kTake) << "the plain name does not look at the store";
}

TEST_F(RecorderTest, TakeWithinTheSameSecondGetsTheNextFreeSuffix)
{
    // Suffixes start at _2: the first take in a second has no suffix, and each later take gets the
    // next number.
    const Lines expected{kTake, "record_2015_03_07_14_05_09_2.wav", "record_2015_03_07_14_05_09_3.wav",
                         "record_2015_03_07_14_05_09_4.wav"};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        recorder.startRecording();
        EXPECT_EQ(recorder.currentFilename(), expected[i]);
        // ASSERT stops the case here, so a missing recorder is never dereferenced on the next
        // line.
        ASSERT_NE(platform.recorders.last(), nullptr);
        EXPECT_EQ(platform.recorders.last()->url.absoluteString(), pathOf(expected[i]));
        // A real recorder creates the file when it prepares; the fake leaves that to us.
        platform.files.touch(expected[i]);
    }
    // Later takes in the same second leave the first take's file in place.
    EXPECT_TRUE(platform.files.has(kTake));
}

TEST_F(RecorderTest, SuffixSkipsNamesAlreadyTaken)
{
    platform.files.touch(kTake);
    platform.files.touch("record_2015_03_07_14_05_09_2.wav");
    platform.files.touch("record_2015_03_07_14_05_09_4.wav");
    // With the plain name, _2 and _4 taken, prepare() picks the lowest free number, _3, not the
    // one after the highest.
    EXPECT_TRUE(recorder.prepare());
    EXPECT_EQ(recorder.currentFilename(), "record_2015_03_07_14_05_09_3.wav");
    // A new second frees the plain name again; numbering starts over for each clock text.
    platform.clock.now = "2015_03_07_14_05_10";
    EXPECT_TRUE(recorder.prepare());
    EXPECT_EQ(recorder.currentFilename(), "record_2015_03_07_14_05_10.wav");
}

// ---- states and the order of reports ------------------------------------------------------

struct StateCase {
    const char* what;
    // Brings a fresh recorder into the starting state; its reports are cleared before act runs.
    std::function<void(fakes::FakePlatform&, HXRecorder&)> arrange;
    std::function<void(fakes::FakePlatform&, HXRecorder&)> act;
    // The delegate reports expected from act alone, in order.
    Lines reports;
    bool recording;
    bool playingBack;
    // The expected currentFilename(); an empty string also means isAnyRecorded() must be false.
    std::string current;
};

TEST_F(RecorderTest, ReportsFollowTheStateTableInOrder)
{
    using P = fakes::FakePlatform;
    const auto nothing = [](P&, HXRecorder&) {};
    // Records at 05_01 and then moves the clock to 05_09, so a second take started in act gets
    // kTake and cannot collide with the first take's file.
    const auto recording = [](P& p, HXRecorder& r) {
        p.clock.now = "2015_03_07_14_05_01";
        r.startRecording();
        p.files.touch("record_2015_03_07_14_05_01.wav"); // as a real recorder's prepare does
        p.clock.now = "2015_03_07_14_05_09";
    };
    // Makes "older.wav" the current recording and starts playing it.
    const auto playing = [](P& p, HXRecorder& r) {
        p.files.touch("older.wav");
        r.setPlaybackFilename("older.wav");
        r.startPlayback();
    };
    const StateCase cases[] = {
        {"start recording from rest", nothing, [](P&, HXRecorder& r) { r.startRecording(); },
         {"play:0", "rec:1"}, true, false, kTake},
        {"start recording while recording: a new take", recording, [](P&, HXRecorder& r) { r.startRecording(); },
         {"rec:0", "play:0", "rec:1"}, true, false, kTake},
        {"start recording while playing back", playing, [](P&, HXRecorder& r) { r.startRecording(); },
         {"play:0", "rec:1"}, true, false, kTake},
        {"start recording, recorder cannot be made", nothing,
         [](P& p, HXRecorder& r) {
             // The fake refuses to create the recorder: only the stop of playback is reported, and
             // the new name stays current even though no take exists.
             p.recorders.failWith = "The input device is missing.";
             r.startRecording();
         },
         {"play:0"}, false, false, kTake},
        // No microphone: the take without sound is removed, so nothing new is current.
        {"start recording, record does not start", nothing,
         [](P& p, HXRecorder& r) {
             // The recorder is created but record() does not start; the take is dropped, so the
             // current name is empty.
             p.recorders.nextRecordStarts = false;
             r.startRecording();
         },
         {"play:0"}, false, false, ""},
        {"stop recording with no take", nothing, [](P&, HXRecorder& r) { r.stopRecording(); }, {}, false, false, ""},
        {"stop recording while recording", recording, [](P&, HXRecorder& r) { r.stopRecording(); }, {"rec:0"}, false,
         false, "record_2015_03_07_14_05_01.wav"},
        {"the recorder's end report after stop", recording,
         [](P&, HXRecorder& r) {
             r.stopRecording();
             // The recorder is gone by now; its end report still arrives.
             r.audioRecorderDidFinishRecording(nullptr, false);
         },
         {"rec:0", "rec:0"}, false, false, "record_2015_03_07_14_05_01.wav"},
        {"encoding error during a take", recording,
         [](P& p, HXRecorder&) { p.recorders.last()->encodeError(); }, {"rec:0"}, false, false,
         "record_2015_03_07_14_05_01.wav"},
        {"start playback of the current recording", nothing,
         [](P& p, HXRecorder& r) {
             p.files.touch("older.wav");
             r.setPlaybackFilename("older.wav");
             // Playback from rest reports "play:0" twice before "play:1".
             r.startPlayback();
         },
         {"play:0", "play:0", "play:1"}, false, true, "older.wav"},
        {"start playback while recording plays the new take", recording, [](P&, HXRecorder& r) { r.startPlayback(); },
         {"rec:0", "play:0", "play:1"}, false, true, "record_2015_03_07_14_05_01.wav"},
        {"start playback while playing back starts over", playing, [](P&, HXRecorder& r) { r.startPlayback(); },
         {"play:0", "play:1"}, false, true, "older.wav"},
        {"start playback with no current recording", nothing, [](P&, HXRecorder& r) { r.startPlayback(); },
         {"play:0"}, false, false, ""},
        {"start playback, the file cannot be opened", nothing,
         [](P& p, HXRecorder& r) {
             r.setPlaybackFilename("gone.wav");
             // Failures are keyed by full path, so the fake player refuses "gone.wav" only in this
             // case's own documents folder.
             p.players.failures[p.files.docs.string() + "/gone.wav"] = "The file doesn't exist.";
             r.startPlayback();
         },
         {"play:0", "play:0"}, false, false, "gone.wav"},
        {"stop playback with nothing playing", nothing, [](P&, HXRecorder& r) { r.stopPlayback(); }, {"play:0"},
         false, false, ""},
        {"stop playback", playing, [](P&, HXRecorder& r) { r.stopPlayback(); }, {"play:0"}, false, false,
         "older.wav"},
        {"choose another recording while playing back", playing,
         [](P&, HXRecorder& r) { r.setPlaybackFilename("other.wav"); }, {"play:0"}, false, false, "other.wav"},
        {"playback plays to its end", playing, [](P& p, HXRecorder&) { p.players.last()->finish(true); },
         {"play:0"}, false, false, "older.wav"},
        {"playback decode error", playing, [](P& p, HXRecorder&) { p.players.last()->decodeError(); }, {"play:0"},
         false, false, "older.wav"},
        {"interruption of playback begins and ends", playing,
         [](P& p, HXRecorder&) {
             // The delegate hears "play:0" then "play:1", yet isPlayingPlayback() ends false: a
             // "play:1" report alone does not mean the player runs.
             p.players.last()->beginInterruption();
             p.players.last()->endInterruption();
         },
         {"play:0", "play:1"}, false, false, "older.wav"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own platform and delegate, so nothing carries over between rows.
        fakes::FakePlatform p;
        EventLog events;
        {
            // The recorder lives in an inner scope, so its destructor runs before the check below.
            HXRecorder r(&events);
            c.arrange(p, r);
            // Clearing here keeps arrange's reports out of the comparison.
            events.events.clear();
            c.act(p, r);
            EXPECT_EQ(events.events, c.reports);
            EXPECT_EQ(r.isRecording(), c.recording);
            EXPECT_EQ(r.isPlayingPlayback(), c.playingBack);
            EXPECT_EQ(r.currentFilename(), c.current);
            // In every row, having a recording is the same as having a non-empty current name.
            EXPECT_EQ(r.isAnyRecorded(), !c.current.empty());
        }
        // Runs after the recorder is destroyed: any report from its destructor would show up as
        // extra events here.
        EXPECT_TRUE(events.events.size() == c.reports.size()) << "destruction reports nothing";
    }
}

TEST_F(RecorderTest, TakeIsRecordedWithTheFixedSettings)
{
    recorder.startRecording();
    fakes::FakeAudioRecorder* take = platform.recorders.last();
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->settings.formatID, 0x6C70636Du);
    EXPECT_EQ(take->settings.sampleRate, 8000.0);
    EXPECT_EQ(take->settings.numberOfChannels, 2);
    EXPECT_EQ(take->settings.linearPCMBitDepth, 16);
    EXPECT_FALSE(take->settings.linearPCMIsBigEndian);
    EXPECT_FALSE(take->settings.linearPCMIsFloat);
    EXPECT_EQ(take->delegate, &recorder);
    // The recorder is prepared before record() is called.
    EXPECT_EQ(take->calls, (Lines{"prepare", "record"}));
    // The session category is set before the session is activated, and for recording it is
    // play-and-record.
    EXPECT_EQ(platform.session.calls, (Lines{"category:playandrecord", "active:yes"}));
    // After a take starts, the playback URL points at the new take's file.
    EXPECT_EQ(recorder.getPlaybackUrl().absoluteString(), pathOf(kTake));
}

TEST_F(RecorderTest, StopRecordingStopsTheTakeAndLogsTheEnd)
{
    recorder.startRecording();
    ASSERT_NE(platform.recorders.last(), nullptr);
    recorder.stopRecording();
    // The fake clears its slot when the recorder is released, so a null at index 0 shows that
    // stopRecording dropped it.
    EXPECT_EQ(platform.recorders.made[0], nullptr) << "the recorder is dropped";
    EXPECT_FALSE(recorder.isRecording());
    recorder.audioRecorderDidFinishRecording(nullptr, false);
    // A false flag still logs success.
    EXPECT_EQ(log.count("> recorded successfully"), 1) << "logged whatever the flag";
    EXPECT_EQ(log.count("<HXRecorder::audioRecorderDidFinishRecording:"), 1);
}

TEST_F(RecorderTest, EncodeErrorIsReportedAndLogged)
{
    recorder.startRecording();
    platform.recorders.last()->encodeError("No space left on device");
    // The log was not cleared after start, so the start's "play:0", "rec:1" come before the
    // error's "rec:0".
    EXPECT_EQ(delegate.events, (Lines{"play:0", "rec:1", "rec:0"}));
    EXPECT_EQ(log.count("<HXRecorder::audioRecorderEncodeErrorDidOccur:"), 1);
    EXPECT_TRUE(log.contains("> Encode Error occurred"));
}

TEST_F(RecorderTest, FailedCreationLogsAndLeavesTheNewNameCurrent)
{
    platform.recorders.failWith = "The input device is missing.";
    EXPECT_FALSE(recorder.prepare());
    // A failed prepare() writes exactly one line: the method head, then the platform's error text.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("<HXRecorder::prepare:", 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find("> error: The input device is missing."), std::string::npos);
    // The chosen name stays current although no recorder was made.
    EXPECT_TRUE(recorder.isAnyRecorded());
    EXPECT_FALSE(recorder.isRecording());

    // The name has no file behind it: playing it back fails and says why.
    platform.players.failures[pathOf(kTake)] = "The file doesn't exist.";
    // Clearing the log keeps the prepare failure out, so only playback's one line is checked.
    log.clear();
    recorder.startPlayback();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("<HXRecorder::prepareToPlay:", 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find("> Error: The file doesn't exist."), std::string::npos);
}

TEST_F(RecorderTest, PlaybackWithoutACurrentRecordingOpensNothing)
{
    recorder.startPlayback();
    // With no current name, no player is ever asked to open a path; an error line is logged
    // instead.
    EXPECT_TRUE(platform.players.openedPaths.empty());
    EXPECT_TRUE(log.contains("> Error: "));
    EXPECT_TRUE(recorder.getPlaybackUrl().isEmpty());
}

TEST_F(RecorderTest, PlaybackIsAtFullLevelWithThePlaybackCategory)
{
    playBack(kTake);
    fakes::FakeAudioPlayer* p = platform.players.last();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->url.path(), pathOf(kTake));
    EXPECT_EQ(p->volume, 1.0f);
    EXPECT_EQ(p->delegate, &recorder);
    // The volume is set before prepare and play, at full level (1.0).
    EXPECT_EQ(p->calls, (Lines{"volume", "prepare", "play"}));
    // Playback switches the session to the playback-only category before activating it.
    EXPECT_EQ(platform.session.calls, (Lines{"category:playback", "active:yes"}));
}

TEST_F(RecorderTest, EndOfPlaybackKeepsThePlayerAndLogsOnlyAFailedEnd)
{
    playBack(kTake);
    fakes::FakeAudioPlayer* p = platform.players.last();
    p->finish(true);
    // A successful end writes no "failed flag" line.
    EXPECT_FALSE(log.contains("failed flag"));
    // The finished player stays in its slot until the next startPlayback replaces it.
    EXPECT_EQ(platform.players.made[0], p) << "the finished player is kept";
    EXPECT_FALSE(recorder.isPlayingPlayback());

    recorder.startPlayback();
    // Starting again releases the kept player before the new one is made.
    EXPECT_EQ(platform.players.made[0], nullptr);
    platform.players.last()->finish(false);
    EXPECT_EQ(log.count("> failed flag"), 1);
    // A failed end logs its flag line once, under the delegate method's head.
    EXPECT_EQ(log.count("<HXRecorder::audioPlayerDidFinishPlaying:"), 1);
}

TEST_F(RecorderTest, InterruptionEndDoesNotTouchThePausedPlayer)
{
    playBack(kTake);
    fakes::FakeAudioPlayer* p = platform.players.last();
    p->beginInterruption();
    p->endInterruption();
    // The end of an interruption calls nothing on the player, so it does not resume, even though
    // the delegate is told "play:1".
    EXPECT_EQ(p->calls, (Lines{"volume", "prepare", "play"}));
    EXPECT_EQ(delegate.events.back(), "play:1");
}

TEST_F(RecorderTest, RefusedNamesAreNotChosen)
{
    recorder.setPlaybackFilename(kTake);
    delegate.events.clear();
    // Each name reaches outside the documents folder, contains a directory part, or names no file
    // at all; each must leave kTake current.
    for (const std::string name : {"../x.wav", "a/b", "", ".", ".."}) {
        recorder.setPlaybackFilename(name);
        EXPECT_EQ(recorder.currentFilename(), kTake) << name;
    }
    // Refused names produce no delegate report.
    EXPECT_TRUE(delegate.events.empty());
    // Five names, five "refused file name" lines: one each.
    EXPECT_EQ(log.count("> refused file name: "), 5);
}

// ---- deletion --------------------------------------------------------------------------

struct DeleteCase {
    const char* what;
    std::string name;
    // When true, the same name is set as current and playing before deletion.
    bool isCurrent;       // the name is the current recording, being played back
    bool fileThere;
    // The fake file store reports this path as not deletable.
    bool notDeletable;
    // The fake removal fails; it matters only when there is no Trash.
    bool removalFails;
    Lines logged;         // the lines written, "<...>" standing for the log convention's head
    // Whether the file is expected to be gone from the documents folder afterwards.
    bool fileGone;
    bool noTrash = false; // no Trash can take the file
};

// Replaces the "<method:line> " head of a conventional line by "<...> ".
std::string withoutHead(const std::string& line)
{
    // Lines without a leading '<' are not conventional, so they are returned unchanged.
    if (line.empty() || line[0] != '<')
        return line;
    const size_t end = line.find("> ");
    // Example: "<HXRecorder::deleteRecord:40> remoivng" becomes "<...> remoivng"; a line with no
    // "> " is returned whole.
    return end == std::string::npos ? line : "<...> " + line.substr(end + 2);
}

TEST_F(RecorderTest, DeleteRecordTable)
{
    const std::string other = "record_2015_03_07_14_00_00.wav";
    // Only a placeholder: every "Path to file" line is rebuilt below from the case's own folder.
    const std::string docs = "<docs>";
    const DeleteCase cases[] = {
        {"the current recording", kTake, true, true, false, false,
         {"<...> removing actual record", "<...> remoivng", "Path to file: " + docs + "/" + kTake, "File exists: 1",
          "Is deletable file at path: 1"},
         true},
        {"another recording", other, false, true, false, false,
         {"<...> remoivng", "Path to file: " + docs + "/" + other, "File exists: 1", "Is deletable file at path: 1"},
         true},
        {"a missing file", other, false, false, false, false,
         {"<...> remoivng", "Path to file: " + docs + "/" + other, "File exists: 0", "Is deletable file at path: 0"},
         true},
        {"a file that may not be deleted", other, false, true, true, false,
         {"<...> remoivng", "Path to file: " + docs + "/" + other, "File exists: 1", "Is deletable file at path: 0"},
         false},
        {"the current recording that may not be deleted", kTake, true, true, true, false,
         {"<...> removing actual record", "<...> remoivng", "Path to file: " + docs + "/" + kTake, "File exists: 1",
          "Is deletable file at path: 0"},
         false},
        // Without a Trash nothing is erased here: the records browser asks first (RecordStore::eraseFile).
        {"no Trash: kept until deleted for good", other, false, true, false, false,
         {"<...> remoivng", "Path to file: " + docs + "/" + other, "File exists: 1", "Is deletable file at path: 1",
          "<...> " + other + " could not go to the Trash (There is no Trash here.); it stays until it is deleted for good"},
         false, true},
        {"no Trash and a removal that would fail", other, false, true, false, true,
         {"<...> remoivng", "Path to file: " + docs + "/" + other, "File exists: 1", "Is deletable file at path: 1",
          "<...> " + other + " could not go to the Trash (There is no Trash here.); it stays until it is deleted for good"},
         false, true},
        {"a name reaching out of the folder", "../x", false, false, false, false,
         {"<...> refused file name: ../x"}, true},
        {"a name with a directory", "a/b", false, false, false, false, {"<...> refused file name: a/b"}, true},
        {"an empty name", "", false, false, false, false, {"<...> refused file name: "}, true},
        {"the folder itself", ".", false, false, false, false, {"<...> refused file name: ."}, true},
        {"the parent folder", "..", false, false, false, false, {"<...> refused file name: .."}, true},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::FakePlatform p;
        EventLog events;
        HXRecorder r(&events);
        const std::string pdocs = p.files.docs.string();
        // Each case has a folder of its own: put its path into the expected lines.
        Lines expected;
        for (const std::string& line : c.logged) {
            std::string l = line;
            // The expected path is rebuilt from the case's name, since each platform has a
            // temporary folder of its own.
            if (l.rfind("Path to file: ", 0) == 0)
                l = "Path to file: " + pdocs + "/" + c.name;
            expected.push_back(l);
        }
        // Files a refused name could reach: they must survive.
        std::ofstream(p.files.root / "x") << "outside";
        std::filesystem::create_directories(p.files.docs / "a");
        std::ofstream(p.files.docs / "a" / "b") << "nested";

        // Something current and playing back, so we see whether deletion stops it.
        const std::string current = c.isCurrent ? c.name : std::string("record_2016_01_01_00_00_00.wav");
        p.files.touch(current);
        r.setPlaybackFilename(current);
        r.startPlayback();
        ASSERT_TRUE(r.isPlayingPlayback());
        if (c.fileThere)
            p.files.touch(c.name);
        else if (!c.isCurrent && RecordStore::isBareName(c.name))
            std::filesystem::remove(p.files.docs / c.name);
        if (c.notDeletable)
            p.files.notDeletable.push_back(pdocs + "/" + c.name);
        p.files.removalFails = c.removalFails;
        p.trash.unavailable = c.noTrash;

        // Made after setup, so only the lines written by deleteRecord are compared.
        fakes::LogCapture captured;
        events.events.clear();
        r.deleteRecord(c.name);

        Lines got;
        for (const std::string& line : captured.lines)
            got.push_back(withoutHead(line));
        EXPECT_EQ(got, expected);
        // Deleting the current recording stops playback with one "play:0" and leaves no current
        // name.
        if (c.isCurrent) {
            EXPECT_EQ(events.events, (Lines{"play:0"}));
            EXPECT_FALSE(r.isAnyRecorded());
            EXPECT_FALSE(r.isPlayingPlayback());
        } else {
            // Deleting any other name, refused ones included, reports nothing and leaves the
            // current recording playing.
            EXPECT_TRUE(events.events.empty());
            EXPECT_EQ(r.currentFilename(), current);
            EXPECT_TRUE(r.isPlayingPlayback());
        }
        if (c.fileThere) {
            EXPECT_EQ(!p.files.has(c.name), c.fileGone);
            // Gone into the Trash, unless there was none.
            EXPECT_EQ(std::filesystem::exists(p.trash.folder / "files" / c.name), c.fileGone && !c.noTrash);
        }
        EXPECT_TRUE(std::filesystem::exists(p.files.root / "x"));
        EXPECT_TRUE(std::filesystem::exists(p.files.docs / "a" / "b"));
        // Even the "." and ".." names leave the documents folder in place.
        EXPECT_TRUE(std::filesystem::exists(p.files.docs));
    }
}

TEST_F(RecorderTest, DeletingLogsFromTheMethod)
{
    recorder.setPlaybackFilename(kTake);
    recorder.deleteRecord(kTake);
    ASSERT_GE(log.lines.size(), 2u);
    // Both the current-recording line and the removal line carry the deleteRecord head.
    EXPECT_EQ(log.lines[0].rfind("<HXRecorder::deleteRecord:", 0), 0u) << log.lines[0];
    EXPECT_EQ(log.lines[1].rfind("<HXRecorder::deleteRecord:", 0), 0u) << log.lines[1];
}

} // namespace
