// SPDX-License-Identifier: MIT
// The recorder when the microphone is not there or goes away, and the night
// listener, on fake inputs and a temporary store: no take without sound is
// left or listed, a take cut off is kept and goes on in a new one when the
// microphone is back, the reason is told in one line, and listening turns the
// sounds it hears into takes and excludes recording.
#include "NoiseBuffer.h"
#include "recorder/HXRecorder.h"
#include "recorder/RecordStore.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Keeps every state callback as a "name:0/1" string in the order it arrives, so tests can check
// sequences, while only the latest status message is kept, so an empty status means the last
// report cleared the line.
class InputLog : public HXRecorderDelegate {
public:
    void recordingStateChangedToRecording(bool v) override { events.push_back(v ? "rec:1" : "rec:0"); }
    void playingRecordPlaybackStateChangedToPlaying(bool v) override { events.push_back(v ? "play:1" : "play:0"); }
    void listeningStateChangedToListening(bool v) override { events.push_back(v ? "listen:1" : "listen:0"); }
    void listeningTakeStateChangedToWriting(bool v) override { events.push_back(v ? "writing:1" : "writing:0"); }
    void inputStatusChanged(const std::string& message) override { status = message; }
    Lines events;
    std::string status;
};

// Members are built in declaration order, so the fake platform and log capture exist before the
// recorder is made and are destroyed after it when each test ends.
class RecorderInputTest : public ::testing::Test {
protected:
    // Gives the fake recorder the platform made last, which is null once the recorder lets it go,
    // as the waiting test expects.
    fakes::FakeAudioRecorder* live() { return platform.recorders.last(); }

    fakes::FakePlatform platform;
    fakes::LogCapture log;
    InputLog delegate;
    HXRecorder recorder {&delegate};
};

TEST_F(RecorderInputTest, NoMicrophoneLeavesNoTakeAndRecordingStartsWhenItIsBack)
{
    // The next recorder made fails to start, and this reason is the text the status line must
    // carry.
    platform.recorders.nextRecordStarts = false;
    platform.recorders.nextFailure = "the sound server cannot be reached";
    recorder.startRecording();
    ASSERT_NE(live(), nullptr);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.isWaitingForInput());
    EXPECT_EQ(live()->calls.back(), "delete") << "the take without sound is removed";
    EXPECT_FALSE(recorder.isAnyRecorded()) << "and is not the current recording";
    EXPECT_EQ(delegate.status, "No microphone: the sound server cannot be reached; recording starts when it is back");
    EXPECT_TRUE(log.contains("holds no sound"));

    // The microphone is back: a new take starts, and the line goes.
    platform.recorders.nextRecordStarts = true;
    // Clearing first means the last event seen afterwards is one caused by the microphone's
    // return.
    delegate.events.clear();
    // The fake is fetched again after the return, because the return may make a new recorder.
    live()->inputReturns();
    ASSERT_NE(live(), nullptr);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(delegate.events.back(), "rec:1");
    EXPECT_EQ(delegate.status, "");
    EXPECT_TRUE(recorder.isAnyRecorded());
}

TEST_F(RecorderInputTest, ATakeCutOffByTheInputIsKeptAndRecordingGoesOnInANewTake)
{
    // The first name is used by the take that is cut off and the second by the take that goes on
    // after the return, which the filename checks below depend on.
    platform.clock.sequence = {"2015_03_07_14_05_09", "2015_03_07_14_07_30"};
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording());
    fakes::FakeAudioRecorder* first = live();
    first->loseInput("the sound server's input went away");
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(delegate.events.back(), "rec:0");
    EXPECT_EQ(std::count(first->calls.begin(), first->calls.end(), "delete"), 0) << "the take keeps its sound";
    EXPECT_EQ(recorder.currentFilename(), "record_2015_03_07_14_05_09.wav");
    EXPECT_NE(delegate.status.find("Microphone lost"), std::string::npos) << delegate.status;

    first->inputReturns();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.currentFilename(), "record_2015_03_07_14_07_30.wav");
    EXPECT_EQ(delegate.status, "");
    EXPECT_EQ(platform.recorders.made.size(), 2u);
}

TEST_F(RecorderInputTest, TakesThatEndWithoutSoundAreRemovedWithTheReasonTold)
{
    // Each case ends a take that holds no frames in a different way and gives the exact status
    // line that way must produce.
    struct Case {
        const char* name;
        void (*end)(HXRecorder&, fakes::FakeAudioRecorder*);
        const char* status;
    };
    const Case cases[] = {
        {"stopped before any sound came", [](HXRecorder& r, fakes::FakeAudioRecorder*) { r.stopRecording(); },
         "Nothing was recorded: no sound came from the microphone"},
        {"the input went away at once",
         [](HXRecorder&, fakes::FakeAudioRecorder* f) { f->loseInput("the input went away"); },
         "Microphone lost: the input went away; recording goes on in a new take when it is back"},
        {"the disk was full from the start",
         [](HXRecorder&, fakes::FakeAudioRecorder* f) { f->encodeError("disk full"); },
         "Recording stopped: disk full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A previous take is made current first, so each case can check that removing the empty
        // take brings it back.
        recorder.setPlaybackFilename("record_2014_01_01_00_00_00.wav");
        recorder.startRecording();
        ASSERT_TRUE(recorder.isRecording());
        fakes::FakeAudioRecorder* take = live();
        // Zero frames makes the take one without sound, whichever way it then ends.
        take->frames = 0;
        c.end(recorder, take);
        EXPECT_FALSE(recorder.isRecording());
        // The delete count is checked only while the last recorder made is still held.
        if (platform.recorders.made.back()) {
            EXPECT_EQ(std::count(take->calls.begin(), take->calls.end(), "delete"), 1);
        }
        EXPECT_EQ(recorder.currentFilename(), "record_2014_01_01_00_00_00.wav") << "the one before is current again";
        EXPECT_EQ(delegate.status, c.status);
        // Each case ends stopped, so the next case starts from rest; the last stop is what clears
        // the status checked after the loop.
        recorder.stopRecording();
    }
    EXPECT_EQ(delegate.status, "") << "stopping clears what no longer holds";
}

TEST_F(RecorderInputTest, StoppingWhileWaitingForTheMicrophoneGivesUp)
{
    platform.recorders.nextRecordStarts = false;
    recorder.startRecording();
    ASSERT_TRUE(recorder.isWaitingForInput());
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isWaitingForInput());
    EXPECT_EQ(delegate.status, "");
    EXPECT_EQ(live(), nullptr) << "the waiting recorder is gone, so its return starts nothing";
}

// ---- listening ----------------------------------------------------------------------------

// Two seconds of steady noise in 50 ms buffers, with a loud second in the middle if asked.
std::vector<int16_t> buffer(bool loud, uint64_t& state)
{
    // 400 stereo frames is 800 samples, 50 ms at 8000 Hz; the loud level of 0.3 is 100 times the
    // steady level of 0.003.
    std::vector<int16_t> frames(400 * 2);
    testsupport::fillNoise(frames, state, loud ? 0.3 : 0.003);
    return frames;
}

void hear(fakes::FakeAudioInput* input, double seconds, bool loud, uint64_t& state)
{
    // Twenty 50 ms buffers per second, truncated: 10 s gives 200 buffers and 1.5 s gives 30.
    for (int i = 0; i < int(seconds * 20); ++i) {
        const std::vector<int16_t> b = buffer(loud, state);
        input->capture(b.data(), 400);
    }
}

TEST_F(RecorderInputTest, ListeningTurnsEachSoundIntoATakeOfItsOwn)
{
    recorder.startListening();
    fakes::FakeAudioInput* input = platform.inputs.last();
    ASSERT_NE(input, nullptr);
    // The listener must open the input as 8000 Hz stereo; the byte-to-seconds sums below rest on
    // this.
    EXPECT_EQ(input->rate, 8000);
    EXPECT_EQ(input->channels, 2);
    EXPECT_TRUE(recorder.isListening());
    EXPECT_EQ(delegate.events.back(), "listen:1");

    uint64_t state = 7;
    // Ten quiet seconds come first, so the loud second stands against steady noise the listener
    // has already heard.
    hear(input, 10, false, state);
    hear(input, 1, true, state);
    EXPECT_EQ(delegate.events.back(), "writing:1");
    hear(input, 10, false, state);
    // Ten quiet seconds are longer than the 4 s hang, so the take has been closed by now.
    EXPECT_EQ(delegate.events.back(), "writing:0");
    hear(input, 1, true, state);
    hear(input, 10, false, state);
    recorder.stopListening();
    EXPECT_EQ(delegate.events.back(), "listen:0");

    // The fake clock says the same second each time: the second take gets "_2".
    EXPECT_TRUE(platform.files.has("record_2015_03_07_14_05_09.wav"));
    EXPECT_TRUE(platform.files.has("record_2015_03_07_14_05_09_2.wav"));
    EXPECT_EQ(recorder.currentFilename(), "record_2015_03_07_14_05_09_2.wav") << "the newest take is current";
    // Each take was named by the moment it began: 2 s before the sound, counted back from what was heard.
    ASSERT_EQ(platform.clock.secondsAgo.size(), 2u);
    // One entry per take; the first take's start was counted back about 2.2 s, within 0.11 s.
    EXPECT_NEAR(platform.clock.secondsAgo[0], 0.2 + 2.0, 0.11);
    const auto size = std::filesystem::file_size(platform.files.docs / "record_2015_03_07_14_05_09.wav");
    // Bytes after the 44-byte header over 32000 bytes per second (8000 frames × 2 channels × 2
    // bytes); 7 s means about 224000 data bytes.
    EXPECT_NEAR(double(size - 44) / (8000 * 4), 2.0 + 1.0 + 4.0, 0.15) << "pre-roll, sound and hang";
}

TEST_F(RecorderInputTest, ListeningAndRecordingExcludeEachOther)
{
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording());
    delegate.events.clear();
    recorder.startListening();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.isListening());
    // Starting to listen while recording ends the recording and playback before listening begins,
    // in exactly this order.
    EXPECT_EQ(delegate.events, (Lines {"rec:0", "play:0", "listen:1"}));

    delegate.events.clear();
    recorder.startRecording();
    EXPECT_FALSE(recorder.isListening());
    EXPECT_TRUE(recorder.isRecording());
    // Recording in turn ends listening first, and its own start is reported last.
    EXPECT_EQ(delegate.events.front(), "listen:0");
    EXPECT_EQ(delegate.events.back(), "rec:1");

    recorder.startListening();
    delegate.events.clear();
    platform.files.touch("record_2014_01_01_00_00_00.wav");
    recorder.setPlaybackFilename("record_2014_01_01_00_00_00.wav");
    recorder.startPlayback();
    EXPECT_FALSE(recorder.isListening()) << "playback ends listening";
    EXPECT_TRUE(recorder.isPlayingPlayback());
}

TEST_F(RecorderInputTest, ListeningKeepsTheTakeWhenTheMicrophoneGoesAndGoesOnWhenItIsBack)
{
    recorder.startListening();
    fakes::FakeAudioInput* input = platform.inputs.last();
    uint64_t state = 3;
    hear(input, 10, false, state);
    hear(input, 1.5, true, state);
    input->lose("the sound server went away");
    EXPECT_FALSE(recorder.isListening());
    // Listening is not running but is still wanted, which is what lets it resume when the input
    // comes back.
    EXPECT_TRUE(recorder.isListeningOn());
    EXPECT_EQ(delegate.events.back(), "listen:0");
    EXPECT_EQ(delegate.status, "No microphone: the sound server went away; listening goes on when it is back");
    ASSERT_TRUE(platform.files.has("record_2015_03_07_14_05_09.wav")) << "the take so far is kept";
    const auto size = std::filesystem::file_size(platform.files.docs / "record_2015_03_07_14_05_09.wav");
    // 2 s of pre-roll plus the 1.5 s of sound heard before the loss, about 112000 data bytes.
    EXPECT_NEAR(double(size - 44) / (8000 * 4), 2.0 + 1.5, 0.15);

    input->comeBack();
    EXPECT_TRUE(recorder.isListening());
    EXPECT_EQ(delegate.status, "");
    hear(input, 10, false, state);
    hear(input, 1, true, state);
    // Six quiet seconds outlast the 4 s hang, so the second take is finished and named by the time
    // of the check.
    hear(input, 6, false, state);
    EXPECT_TRUE(platform.files.has("record_2015_03_07_14_05_09_2.wav")) << "a sound after the return is a take";
}

TEST_F(RecorderInputTest, FlushingTakesReachesTheRecordedTakeAndTheListenedTakeBeingWritten)
{
    // With no take open there is nothing to flush, and that counts as success.
    EXPECT_TRUE(recorder.flushTakes()) << "no take: nothing to do";

    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording());
    ASSERT_TRUE(recorder.flushTakes());
    EXPECT_EQ(live()->calls.back(), "flush");
    recorder.stopRecording();

    recorder.startListening();
    fakes::FakeAudioInput* input = platform.inputs.last();
    uint64_t state = 5;
    hear(input, 10, false, state);
    hear(input, 1, true, state);
    // A loud second after ten quiet ones has opened a listened take, so the flush below reaches a
    // file being written.
    ASSERT_TRUE(recorder.isWritingListenedTake());
    EXPECT_TRUE(recorder.flushTakes());
    // The listened take on disk: a header whose sizes match the file.
    std::filesystem::path take;
    // The listened take is looked for as a regular file larger than an 80-byte header; if several
    // match, the last one listed wins.
    for (const auto& e : std::filesystem::directory_iterator(platform.files.docs))
        if (e.is_regular_file() && e.file_size() > 80)
            take = e.path();
    ASSERT_FALSE(take.empty());
    const auto size = std::filesystem::file_size(take);
    std::ifstream in(take, std::ios::binary);
    std::string header(80, '\0');
    in.read(header.data(), 80);
    // Reads four header bytes at an offset as a little-endian unsigned 32-bit value.
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(header[at])) | uint32_t(uint8_t(header[at + 1])) << 8
            | uint32_t(uint8_t(header[at + 2])) << 16 | uint32_t(uint8_t(header[at + 3])) << 24;
    };
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    // The RIFF size counts everything after the "RIFF" tag and the size field, hence file size
    // minus 8.
    EXPECT_EQ(le32(4), size - 8);
    EXPECT_EQ(header.substr(72, 4), "data");
    // The data chunk tag sits at 72 with its size at 76, so the samples start at 80 and fill the
    // rest of the file.
    EXPECT_EQ(le32(76), size - 80);
    // More than one second of data (32000 bytes) past the header, since the take holds pre-roll
    // and the sound.
    EXPECT_GT(size, 80u + 8000 * 4) << "pre-roll and sound";
    recorder.stopListening();
}

TEST_F(RecorderInputTest, ListeningWithoutAMicrophoneSaysSoAndStartsWhenItIsThere)
{
    platform.inputs.nextStartFails = "the sound server cannot be reached";
    recorder.startListening();
    EXPECT_FALSE(recorder.isListening());
    // The failed start still leaves listening wanted, which is why the input's return starts it.
    EXPECT_TRUE(recorder.isListeningOn());
    EXPECT_EQ(delegate.status,
              "No microphone: the sound server cannot be reached; listening starts when it is back");
    // The input that failed to start is still held, so its return starts listening.
    platform.inputs.last()->comeBack();
    EXPECT_TRUE(recorder.isListening());
    EXPECT_EQ(delegate.events.back(), "listen:1");
    recorder.stopListening();
    EXPECT_FALSE(recorder.isListeningOn());
    // After stopping, the platform holds no input any more.
    EXPECT_EQ(platform.inputs.last(), nullptr) << "the input is let go";
}

// ---- takes and their files ----------------------------------------------------------

double takeSeconds(const std::filesystem::path& file)
{
    // The 80-byte header is taken off and the rest divided by 32000 bytes per second: 80 + 224000
    // bytes gives 7 s.
    return double(std::filesystem::file_size(file) - 80) / (8000 * 4);
}

TEST_F(RecorderInputTest, ARecordedTakeWhoseFileVanishesIsToldAndRecordingGoesOnInANewTake)
{
    recorder.startRecording();
    fakes::FakeAudioRecorder* first = live();
    ASSERT_TRUE(recorder.isRecording());
    const std::string gone = recorder.currentFilename();
    // The fake is marked as stopped before its delegate is told that the file vanished, as a real
    // recorder would be.
    first->recording = false;
    first->delegate->audioRecorderFileDidVanish(
        first, platform::Error {"The recording \"" + gone + "\" was removed while it was recorded."});
    // A second recorder has been made for the new take.
    EXPECT_EQ(platform.recorders.made.size(), 2u) << "a new take";
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(delegate.status, "\"" + gone + "\" was removed while it was recorded; recording goes on in a new take");
    EXPECT_TRUE(log.contains("was removed while it was recorded"));
    recorder.stopRecording();
    EXPECT_EQ(delegate.status, "");
}

TEST_F(RecorderInputTest, AListenedTakeWhoseNameIsTakenMeanwhileGoesUnderTheNextName)
{
    // A link that leads nowhere: the name looks free, yet no file can be made under it.
    std::filesystem::create_symlink(platform.files.root / "nowhere", platform.files.docs / "record_2015_03_07_14_05_09.wav");
    recorder.startListening();
    fakes::FakeAudioInput* input = platform.inputs.last();
    uint64_t state = 11;
    hear(input, 10, false, state);
    hear(input, 1, true, state);
    hear(input, 6, false, state);
    recorder.stopListening();
    EXPECT_TRUE(std::filesystem::is_symlink(platform.files.docs / "record_2015_03_07_14_05_09.wav"))
        << "what was there is left alone";
    ASSERT_TRUE(platform.files.has("record_2015_03_07_14_05_09_2.wav"));
    // The take under the next name still holds the full 2 + 1 + 4 s.
    EXPECT_NEAR(takeSeconds(platform.files.docs / "record_2015_03_07_14_05_09_2.wav"), 2.0 + 1.0 + 4.0, 0.15);
    EXPECT_EQ(recorder.currentFilename(), "record_2015_03_07_14_05_09_2.wav");
    EXPECT_EQ(delegate.status, "");
}

TEST_F(RecorderInputTest, ClosingWhileListeningKeepsTheRunningTakesEnd)
{
    // A recorder of its own, sharing the fixture's delegate, so the test can destroy it in the
    // middle of a take.
    auto closing = std::make_unique<HXRecorder>(&delegate);
    closing->startListening();
    fakes::FakeAudioInput* input = platform.inputs.last();
    uint64_t state = 13;
    hear(input, 10, false, state);
    hear(input, 1, true, state);
    ASSERT_TRUE(closing->isWritingListenedTake());
    // Two seconds captured and not yet handed over when the window closes.
    for (int i = 0; i < 40; ++i) {
        const std::vector<int16_t> b = buffer(true, state);
        input->held.insert(input->held.end(), b.begin(), b.end());
    }
    // Destroying the recorder while listening must still write what the input held into the
    // running take.
    closing.reset();
    ASSERT_TRUE(platform.files.has("record_2015_03_07_14_05_09.wav"));
    EXPECT_NEAR(takeSeconds(platform.files.docs / "record_2015_03_07_14_05_09.wav"), 2.0 + 1.0 + 2.0, 0.15)
        << "pre-roll, the sound heard, and what the input still held";
}

TEST_F(RecorderInputTest, FramesTheListenerMissedEndItsTakeAndAreLogged)
{
    recorder.startListening();
    fakes::FakeAudioInput* input = platform.inputs.last();
    uint64_t state = 17;
    hear(input, 10, false, state);
    hear(input, 1, true, state);
    ASSERT_TRUE(recorder.isWritingListenedTake());
    // 3 × 8000 frames is 3 s at 8000 Hz, which is the "3.0 s" the log line must read.
    input->delegate->audioInputDidMiss(input, 3 * 8000);
    EXPECT_FALSE(recorder.isWritingListenedTake()) << "the take ends where the frames went missing";
    EXPECT_TRUE(log.contains("3.0 s of the microphone were lost"));
    // The take ends at the gap, so it holds only pre-roll and the sound heard: 2 + 1 s.
    EXPECT_NEAR(takeSeconds(platform.files.docs / "record_2015_03_07_14_05_09.wav"), 2.0 + 1.0, 0.15);
    EXPECT_TRUE(recorder.isListening()) << "and listening goes on";
    // The floor starts anew; the next sound is a take of its own.
    hear(input, 10, false, state);
    hear(input, 1, true, state);
    hear(input, 6, false, state);
    EXPECT_TRUE(platform.files.has("record_2015_03_07_14_05_09_2.wav"));
    recorder.stopListening();
}

TEST_F(RecorderInputTest, AListenedTakeWhoseFileVanishesIsToldAndGoesOnInANewFile)
{
    recorder.startListening();
    fakes::FakeAudioInput* input = platform.inputs.last();
    uint64_t state = 19;
    hear(input, 10, false, state);
    hear(input, 1, true, state);
    const std::filesystem::path first = platform.files.docs / "record_2015_03_07_14_05_09.wav";
    ASSERT_TRUE(std::filesystem::exists(first));
    // The file is moved out of the store while the take is being written.
    std::filesystem::rename(first, platform.files.root / "moved.wav");
    // Another loud second makes the listener write again and so notice that the file has gone.
    hear(input, 1, true, state);
    EXPECT_EQ(delegate.status, "A take could not be written: \"record_2015_03_07_14_05_09.wav\" was removed while it "
                               "was written; the sound goes on in \"record_2015_03_07_14_05_09.wav\"");
    EXPECT_TRUE(log.contains("was removed while it was written"));
    EXPECT_TRUE(recorder.isWritingListenedTake());
    hear(input, 6, false, state);
    recorder.stopListening();
    // The new file holds the take from where the first one went: the fake clock names it the same.
    ASSERT_TRUE(std::filesystem::exists(first));
    // The new file starts where the first one stopped: the last loud second plus the 4 s hang, 5
    // s, with no pre-roll.
    EXPECT_NEAR(takeSeconds(first), 1.0 + 4.0, 0.15);
    EXPECT_EQ(recorder.currentFilename(), "record_2015_03_07_14_05_09.wav");
}

} // namespace
