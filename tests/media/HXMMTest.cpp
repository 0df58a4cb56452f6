// SPDX-License-Identifier: MIT
// The media manager on the fake platform: what it forwards, in which order, and
// what it stops on the way.
#include "media/HXMM.h"

#include "FakePlatform.h"
#include "noise/NoiseGenerator.h"

#include <gtest/gtest.h>

namespace {

// Writes every state report as "noises:1", "rec:0", "play:0", noting whether the
// noise stream was running at that moment.
class RecordingDelegate : public HXMMDelegate {
public:
    void recordingStateChangeToRecording(bool v) override { add("rec", v); }
    void playingRecordPlaybackStateChangedToPlaying(bool v) override { add("play", v); }
    void playingNoisesStateChangedToPlaying(bool v) override { add("noises", v); }

    std::vector<std::string> events;
    std::vector<bool> noiseRunningAtEvent;

private:
    // Each report becomes a "name:0/1" entry, paired by index with whether the noise was running
    // at that moment.
    void add(const char* what, bool v)
    {
        events.push_back(std::string(what) + ":" + (v ? "1" : "0"));
        // existing(), not get(): the manager's own teardown reports too, and must not
        // make a new manager that would outlive the test's fake platform.
        HXMM* mm = HXMM::existing();
        // With no manager alive this records false.
        noiseRunningAtEvent.push_back(mm && mm->noiseGenerator()->isPlaying());
    }
};

// Members are built in order (platform, random, delegate), so the fakes exist before any manager.
// TearDown runs before the members are destroyed, so the shared manager goes while the fake
// platform is still installed.
class HXMMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three sample paths are set before the resets, so each test starts from the same
        // sample list and a fresh manager.
        platform.resources.samples = {"/samples/a.wav", "/samples/b.wav", "/samples/c.wav"};
        HXRandMusicPlayer::resetSamplesPathsForTests();
        HXMM::resetShared();
    }
    void TearDown() override
    {
        HXMM::resetShared();
        HXRandMusicPlayer::resetSamplesPathsForTests();
    }

    // Always goes through get(), which the first test shows hands back the same instance on every
    // call.
    HXMM* mm() { return HXMM::get(); }
    // The last player the factory made, which is the sample player currently in use.
    fakes::FakeAudioPlayer* samplePlayer() { return platform.players.last(); }

    fakes::FakePlatform platform;
    fakes::ScriptedRandom random;
    RecordingDelegate delegate;
};

TEST_F(HXMMTest, GetMakesOneInstanceWithPinkNoiseFullVolumesAndNoListener)
{
    HXMM* first = HXMM::get();
    EXPECT_EQ(first, HXMM::get());
    EXPECT_EQ(first->noiseGenerator()->type(), 2);
    EXPECT_FALSE(first->noiseGenerator()->isPlaying());
    EXPECT_FLOAT_EQ(first->getVolumesRelation(), 0.0f);
    // 1.0, not the generator's own default of 0.33.
    EXPECT_FLOAT_EQ(first->getVolumeA(), 1.0f);
    EXPECT_FLOAT_EQ(first->getVolumeB(), 1.0f);
    EXPECT_EQ(first->delegate(), nullptr);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(platform.audioQueue.createdQueues(), 0);
}

TEST_F(HXMMTest, BalanceFadesOneSideAndKeepsTheOtherFullWithoutClamping)
{
    // With relation r, a negative r lowers the samples to 1 + r and a positive r lowers the noise
    // to 1 - r; the other side stays at 1. Nothing is clamped: 1.5 gives noise -0.5 and -2 gives
    // samples -1.
    struct Case {
        float relation, noise, samples;
    } cases[] = {
        {0.0f, 1.0f, 1.0f},   {-0.25f, 1.0f, 0.75f}, {0.25f, 0.75f, 1.0f}, {-1.0f, 1.0f, 0.0f},
        {1.0f, 0.0f, 1.0f},   {1.5f, -0.5f, 1.0f},   {-2.0f, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relation);
        mm()->setVolumesRelation(c.relation);
        EXPECT_FLOAT_EQ(mm()->getVolumesRelation(), c.relation);
        EXPECT_FLOAT_EQ(mm()->getVolumeA(), c.noise);
        EXPECT_FLOAT_EQ(mm()->getVolumeB(), c.samples);
        EXPECT_DOUBLE_EQ(mm()->noiseGenerator()->volume(), static_cast<double>(c.noise));
    }
}

TEST_F(HXMMTest, SampleVolumeReachesTheNextSampleNotTheCurrentOne)
{
    mm()->start();
    ASSERT_NE(samplePlayer(), nullptr);
    EXPECT_FLOAT_EQ(samplePlayer()->volume, 1.0f);
    // By the table above, -0.5 puts the samples at 0.5, yet the player already sounding keeps 1.0.
    mm()->setVolumesRelation(-0.5f);
    EXPECT_FLOAT_EQ(samplePlayer()->volume, 1.0f);
    samplePlayer()->finish(true);
    // After finish(true), samplePlayer() is the last player made, and it carries the new volume.
    EXPECT_FLOAT_EQ(samplePlayer()->volume, 0.5f);
}

TEST_F(HXMMTest, StartReportsPlayingBeforeTheNoiseStartsAndStopStopsBoth)
{
    mm()->setDelegate(&delegate);
    fakes::LogCapture log;
    mm()->start();
    // The start is reported while the noise is still stopped, as the next check records false.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noises:1"}));
    EXPECT_EQ(delegate.noiseRunningAtEvent, (std::vector<bool>{false}));
    EXPECT_TRUE(mm()->noiseGenerator()->isPlaying());
    EXPECT_TRUE(mm()->isPlaying());
    EXPECT_TRUE(log.contains("HXMM::start:"));

    delegate.events.clear();
    mm()->stop();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noises:0"}));
    EXPECT_FALSE(mm()->noiseGenerator()->isPlaying());
    EXPECT_EQ(platform.audioQueue.liveQueues(), 0);
    EXPECT_TRUE(log.contains("HXMM::stop:"));
}

TEST_F(HXMMTest, StartAndStopLogTheirNameWithAnEmptyMessage)
{
    fakes::LogCapture log;
    mm()->start();
    mm()->stop();
    ASSERT_FALSE(log.lines.empty());
    int found = 0;
    for (const std::string& line : log.lines) {
        // An rfind at position 0 is a prefix test, so only lines that begin with the marker are
        // counted.
        if (line.rfind("<HXMM::start:", 0) == 0 || line.rfind("<HXMM::stop:", 0) == 0) {
            ++found;
            EXPECT_EQ(line.back(), ' ') << line; // "<HXMM::start:NN> " and nothing after
        }
    }
    EXPECT_EQ(found, 2);
}

TEST_F(HXMMTest, StopAllStopsMainSoundThenPlaybackThenRecording)
{
    mm()->setDelegate(&delegate);
    mm()->startRecording();
    mm()->start();
    delegate.events.clear();
    mm()->stopAll();
    // The expected order is noise first, then playback, then recording.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noises:0", "play:0", "rec:0"}));
    EXPECT_FALSE(mm()->isRecording());
    EXPECT_FALSE(mm()->noiseGenerator()->isPlaying());
}

TEST_F(HXMMTest, RefreshSendsNoisesRecordingPlaybackAndStopsNoiseWhenSamplesAreIdle)
{
    // No sample can be opened: start() still starts the noise, but the main
    // sound does not count as playing.
    for (auto& p : platform.resources.samples)
        platform.players.failures[p] = "cannot open";
    mm()->setDelegate(&delegate);
    mm()->start();
    EXPECT_TRUE(delegate.events.empty());
    ASSERT_TRUE(mm()->noiseGenerator()->isPlaying());
    EXPECT_FALSE(mm()->isPlaying());

    // The capture begins after start(), so the count below covers only the refresh.
    fakes::LogCapture log;
    mm()->refreshStatesForDelegate();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noises:0", "rec:0", "play:0"}));
    EXPECT_FALSE(mm()->noiseGenerator()->isPlaying());
    EXPECT_EQ(log.count("returning: 0"), 1);
}

TEST_F(HXMMTest, ANoFromTheSamplePlayerStopsTheNoiseAndItsYesRestartsNothing)
{
    enum class Event { DecodeError, Interruption };
    // Both events run on the same fixture, and stop() at the end of each pass resets the manager
    // for the next one.
    for (Event e : {Event::DecodeError, Event::Interruption}) {
        SCOPED_TRACE(static_cast<int>(e));
        mm()->setDelegate(&delegate);
        mm()->start();
        ASSERT_TRUE(mm()->noiseGenerator()->isPlaying());
        delegate.events.clear();
        // These counts are taken before the event, so the checks afterwards show that no new queue
        // or player was made.
        const int queuesBefore = platform.audioQueue.createdQueues();
        const size_t playersBefore = platform.players.made.size();

        if (e == Event::DecodeError)
            samplePlayer()->decodeError();
        else
            samplePlayer()->beginInterruption();
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"noises:0"}));
        EXPECT_FALSE(mm()->noiseGenerator()->isPlaying());

        if (e == Event::Interruption) {
            samplePlayer()->endInterruption();
            // endInterruption reports the noise as playing, yet the generator stays stopped.
            EXPECT_EQ(delegate.events, (std::vector<std::string>{"noises:0", "noises:1"}));
            EXPECT_FALSE(mm()->noiseGenerator()->isPlaying());
        }
        EXPECT_EQ(platform.audioQueue.createdQueues(), queuesBefore);
        EXPECT_EQ(platform.players.made.size(), playersBefore);
        mm()->stop();
    }
}

TEST_F(HXMMTest, PlaybackStopsTheMainSoundBeforeTheRecorderIsAsked)
{
    // A take is recorded and stopped first so the recorder has a file name. touch() then creates
    // that file in the documents folder, so playback has something to open.
    mm()->startRecording();
    mm()->stopRecording();
    const std::string take = mm()->recorderEngine()->currentFilename();
    platform.files.touch(take);
    mm()->setDelegate(&delegate);
    mm()->start();
    delegate.events.clear();

    mm()->startPlayback();
    // The main sound stops first, then playback reports off and then on.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noises:0", "play:0", "play:1"}));
    EXPECT_FALSE(mm()->noiseGenerator()->isPlaying());
    EXPECT_TRUE(mm()->isPlayingPlayback());
    EXPECT_EQ(platform.players.openedPaths.back(), HXMM::fileInDocs(take));
}

TEST_F(HXMMTest, RecordingRunsAlongsideTheMainSound)
{
    mm()->setDelegate(&delegate);
    mm()->start();
    delegate.events.clear();
    mm()->startRecording();
    // Starting a recording reports playback off before recording on, and leaves the noise running.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"play:0", "rec:1"}));
    EXPECT_TRUE(mm()->noiseGenerator()->isPlaying());
    EXPECT_TRUE(mm()->isPlaying());
    EXPECT_TRUE(mm()->isRecording());
}

TEST_F(HXMMTest, IsRecordingLogsOneLinePerCall)
{
    // The capture starts before the first isRecording() call, so each of the two calls adds
    // exactly one "returning" line.
    fakes::LogCapture log;
    EXPECT_FALSE(mm()->isRecording());
    mm()->startRecording();
    EXPECT_TRUE(mm()->isRecording());
    EXPECT_EQ(log.count("returning: 0"), 1);
    EXPECT_EQ(log.count("returning: 1"), 1);
}

TEST_F(HXMMTest, SelectionAndDeletionGoToTheRecorder)
{
    // Two takes are placed in the documents folder; the first name uses the fake clock's default
    // stamp.
    platform.files.touch("record_2015_03_07_14_05_09.wav");
    platform.files.touch("record_2015_03_07_09_00_00.wav");
    mm()->setDelegate(&delegate);
    EXPECT_FALSE(mm()->isAnyRecorded());

    mm()->trySelectingRecord("record_2015_03_07_14_05_09.wav");
    EXPECT_TRUE(mm()->isAnyRecorded());
    EXPECT_EQ(mm()->getPlaybackUrl().absoluteString(), HXMM::fileInDocs("record_2015_03_07_14_05_09.wav"));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"play:0"}));

    // The unselected take is deleted first, so a selected take still remains.
    mm()->deleteRecord("record_2015_03_07_09_00_00.wav");
    EXPECT_TRUE(mm()->isAnyRecorded());
    EXPECT_FALSE(platform.files.has("record_2015_03_07_09_00_00.wav"));

    // Deleting the selected take as well leaves nothing recorded.
    mm()->deleteRecord("record_2015_03_07_14_05_09.wav");
    EXPECT_FALSE(mm()->isAnyRecorded());
    EXPECT_FALSE(platform.files.has("record_2015_03_07_14_05_09.wav"));
}

TEST_F(HXMMTest, StoreHelpersNameFilesInTheDocumentsFolder)
{
    // The helpers build paths from the fake file manager's temporary documents folder.
    EXPECT_EQ(HXMM::documentsDirectory(), platform.files.docs.string());
    EXPECT_EQ(HXMM::fileInDocs("x.wav"), platform.files.docs.string() + "/x.wav");
    EXPECT_EQ(HXMM::urlInDocs("record_2015_03_07_14_05_09.wav").absoluteString(),
              HXMM::fileInDocs("record_2015_03_07_14_05_09.wav"));
}

} // namespace
