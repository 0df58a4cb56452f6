// SPDX-License-Identifier: MIT
// The random sample player against fake platform players: which sample comes
// next, what the delegate hears and in which order, and what happens to the
// platform player on each report.
#include "sampleplayer/HXRandMusicPlayer.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using fakes::FakeAudioPlayer;

// Records each delegate report as "noise:1" or "noise:0" in arrival order, so a test can compare
// the whole sequence of reports, repeats included.
class EventLog : public HXRandMusicPlayerDelegate {
public:
    void playingNoisesStateChangedToPlaying(bool playing) override { events.push_back(playing ? "noise:1" : "noise:0"); }
    std::vector<std::string> events;
};

// Builds n distinct paths, s0.wav to s(n-1).wav, so a path's index in the list equals the number
// in its name; n of 0 gives an empty list.
std::vector<std::string> samplePaths(int n)
{
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i)
        paths.push_back("/res/samples/s" + std::to_string(i) + ".wav");
    return paths;
}

class SamplePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sample list is cached for the whole process, so clearing it before and after each
        // test keeps one test's list from leaking into the next. The fake's list must be set
        // before the first pick reads it.
        HXRandMusicPlayer::resetSamplesPathsForTests();
        platform.resources.samples = samplePaths(2);
    }
    void TearDown() override { HXRandMusicPlayer::resetSamplesPathsForTests(); }

    // The index in the sample list of the path a player was opened with.
    int indexOf(const FakeAudioPlayer* player) const
    {
        const auto& paths = platform.resources.samples;
        for (size_t i = 0; i < paths.size(); ++i)
            if (player->url.path() == paths[i])
                return static_cast<int>(i);
        // -1 when the player was opened with a path outside the current list, so any comparison
        // against a real index fails.
        return -1;
    }

    fakes::FakePlatform platform;
    fakes::LogCapture log;
    // Each test queues its draws in values to fix which sample comes next.
    fakes::ScriptedRandom random;
    EventLog delegate;
};

// ---- the random choice -----------------------------------------------------------

struct ChoiceCase {
    const char* what;
    int files;
    std::vector<uint32_t> draws;
    // One pick per getRandPath call, given as an index into the case's list of files.
    std::vector<int> picks;
};

TEST_F(SamplePlayerTest, PicksFollowTheDrawsAndNeverRepeatTheLastPick)
{
    // The expected picks follow draw modulo the file count, moved one on (wrapping to 0) when that
    // equals the previous pick, with the previous pick starting at 0. For three files and draws
    // 0,2,2,5,3: 0 hits the start value and becomes 1; then 2; then 2 repeats and wraps to 0; then
    // 5%3=2; then 3%3=0. With one file every step wraps back to 0.
    const ChoiceCase cases[] = {
        {"two files, draws of 0: start at 1 and alternate", 2, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 1}},
        {"two files, draws of 1: start at 1 and alternate", 2, {1, 1, 1, 1}, {1, 0, 1, 0}},
        {"two files, mixed draws still alternate", 2, {7, 2, 9, 4, 4}, {1, 0, 1, 0, 1}},
        {"one file: always index 0", 1, {0, 5, 0xFFFFFFFFu, 3}, {0, 0, 0, 0}},
        {"three files: a repeat moves one on, once", 3, {0, 2, 2, 5, 3}, {1, 2, 0, 2, 0}},
        {"the remainder is unsigned", 4, {0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000001u}, {3, 0, 1}},
        {"the step past the last index wraps to 0", 3, {2, 2}, {2, 0}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes the file count, so the cached list is cleared, or the previous case's
        // paths would still be picked.
        HXRandMusicPlayer::resetSamplesPathsForTests();
        platform.resources.samples = samplePaths(c.files);
        // The unsigned case traced: 0xFFFFFFFF % 4 is 3, the same draw again gives 3, a repeat, so
        // 0, and 0x80000001 % 4 is 1, giving {3, 0, 1}.
        random.values.assign(c.draws.begin(), c.draws.end());
        HXRandMusicPlayer player;
        for (int expected : c.picks)
            EXPECT_EQ(player.getRandPath(), platform.resources.samples[static_cast<size_t>(expected)]);
    }
}

TEST_F(SamplePlayerTest, ManyDrawsNeverPickTheSameSampleTwiceInARow)
{
    for (int files : {2, 3, 7}) {
        SCOPED_TRACE(files);
        HXRandMusicPlayer::resetSamplesPathsForTests();
        platform.resources.samples = samplePaths(files);
        // A fixed linear congruential sequence gives 5000 varied but reproducible draws, all
        // queued before the player starts picking.
        uint32_t state = 12345;
        random.values.clear();
        for (int i = 0; i < 5000; ++i) {
            state = state * 1664525u + 1013904223u;
            random.values.push_back(state);
        }
        HXRandMusicPlayer player;
        std::set<std::string> seen;
        std::string previous = player.getRandPath();
        EXPECT_NE(previous, platform.resources.samples[0]) << "the first pick is never index 0";
        seen.insert(previous);
        for (int i = 1; i < 5000; ++i) {
            const std::string next = player.getRandPath();
            ASSERT_NE(next, previous) << "draw " << i;
            seen.insert(next);
            previous = next;
        }
        // Beyond never repeating, every sample must be reached at least once in 5000 picks.
        EXPECT_EQ(seen.size(), static_cast<size_t>(files));
    }
}

TEST_F(SamplePlayerTest, SampleListIsReadOncePerProcess)
{
    HXRandMusicPlayer withDelegate(&delegate);
    EXPECT_EQ(platform.resources.listings, 0) << "initWithDelegate leaves the list to the first pick";

    // The plain constructor lists the folder at once, asking for ".wav" files in "samples"; the
    // delegate constructor above left the listing for later.
    HXRandMusicPlayer plain;
    EXPECT_EQ(platform.resources.listings, 1);
    EXPECT_EQ(platform.resources.lastType, ".wav");
    EXPECT_EQ(platform.resources.lastDirectory, "samples");

    const auto original = platform.resources.samples;
    // A file added after the listing is never picked by either player, because both read the one
    // cached list.
    platform.resources.samples.push_back("/res/samples/added-later.wav");
    std::set<std::string> picked;
    for (int i = 0; i < 50; ++i) {
        random.values.push_back(static_cast<uint32_t>(i));
        picked.insert(withDelegate.getRandPath());
        picked.insert(plain.getRandPath());
    }
    EXPECT_EQ(platform.resources.listings, 1);
    EXPECT_EQ(picked, std::set<std::string>(original.begin(), original.end()));
    // The same object comes back on every call, the single shared list.
    EXPECT_EQ(&HXRandMusicPlayer::getSamplesPaths(), &HXRandMusicPlayer::getSamplesPaths());
}

TEST_F(SamplePlayerTest, EmptySamplesFolderPlaysNothing)
{
    platform.resources.samples.clear();
    HXRandMusicPlayer player(&delegate);
    // With no samples, the pick is an empty path and prepareToPlay fails, so play opens no
    // platform player and sends no report.
    EXPECT_EQ(player.getRandPath(), "");
    EXPECT_FALSE(player.prepareToPlay());
    player.play();
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(platform.players.made.empty());
    // The empty result is cached like any other, so later plays do not list the folder again.
    EXPECT_EQ(platform.resources.listings, 1) << "an empty folder is not read again";
    player.play();
    EXPECT_EQ(platform.resources.listings, 1);
}

// ---- playing and the reports ---------------------------------------------------------

TEST_F(SamplePlayerTest, PlayOpensARandomSampleAndReportsPlaying)
{
    HXRandMusicPlayer player(&delegate);
    player.play();

    ASSERT_EQ(platform.players.made.size(), 1u);
    FakeAudioPlayer* sample = platform.players.last();
    EXPECT_EQ(indexOf(sample), 1);
    EXPECT_EQ(sample->url.absoluteString(), "file:///res/samples/s1.wav");
    EXPECT_EQ(sample->delegate, &player);
    EXPECT_EQ(sample->calls, (std::vector<std::string>{"volume", "prepare", "play"}));
    EXPECT_EQ(sample->volume, 0.0f) << "initWithDelegate plays at 0.0 until a volume is set";
    // Opening a sample sets the session to play-and-record and activates it, and starts one
    // background task.
    EXPECT_EQ(platform.session.calls, (std::vector<std::string>{"category:playandrecord", "active:yes"}));
    EXPECT_EQ(platform.application.backgroundTasks, 1);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1"}));
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(SamplePlayerTest, PlainInitPlaysAtFullLevelWithoutDelegate)
{
    HXRandMusicPlayer player;
    // Plain construction starts at full volume, and a delegate set after play still hears stop's
    // report.
    EXPECT_EQ(player.getVolume(), 1.0f);
    player.play();
    ASSERT_NE(platform.players.last(), nullptr);
    EXPECT_EQ(platform.players.last()->volume, 1.0f);
    player.setDelegate(&delegate);
    player.stop();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:0"}));
}

TEST_F(SamplePlayerTest, IsPlayingAsksThePlatformPlayer)
{
    HXRandMusicPlayer player(&delegate);
    // The fake's next play call does not start playback; isPlaying asks the platform player, so it
    // is false although the delegate was told playing.
    platform.players.nextPlayStarts = false;
    player.play();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1"})) << "play's result is not examined";
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(SamplePlayerTest, StopWhenIdleStillLogsAndReports)
{
    HXRandMusicPlayer player(&delegate);
    player.stop();
    player.stop();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:0", "noise:0"}));
    ASSERT_EQ(log.count("> stopping"), 2);
    // Each stop logs a line that starts with the method's tag, even with nothing playing.
    EXPECT_EQ(log.lines[0].rfind("<HXRandMusicPlayer::stop:", 0), 0u) << log.lines[0];
}

TEST_F(SamplePlayerTest, StopDropsThePlayingSample)
{
    HXRandMusicPlayer player(&delegate);
    player.play();
    // finish(true) is a successful end of the sample: the player opens the next one and releases
    // the finished one, which the fake's made list shows as nullptr.
    platform.players.last()->finish(true); // the next sample replaces the first
    ASSERT_EQ(platform.players.made.size(), 2u);
    EXPECT_EQ(platform.players.made[0], nullptr);
    player.stop();
    EXPECT_EQ(platform.players.made[1], nullptr) << "the current player is stopped and dropped";
    EXPECT_FALSE(player.isPlaying());
    // Every sample opened reports playing again, so two samples and a stop give noise:1, noise:1,
    // noise:0.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1", "noise:1", "noise:0"}));
}

TEST_F(SamplePlayerTest, PlayWhilePlayingMovesOnAtOnce)
{
    HXRandMusicPlayer player(&delegate);
    player.play();
    player.play();
    ASSERT_EQ(platform.players.made.size(), 2u);
    EXPECT_EQ(platform.players.made[0], nullptr) << "the first sample is stopped and dropped";
    // With two files, the second pick must be index 0.
    EXPECT_NE(indexOf(platform.players.made[1]), 1) << "never the same sample twice in a row";
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1", "noise:1"}));
    // One background task per sample opened, two here.
    EXPECT_EQ(platform.application.backgroundTasks, 2);
}

TEST_F(SamplePlayerTest, NewVolumeAppliesFromTheNextSample)
{
    HXRandMusicPlayer player(&delegate);
    player.setVolume(0.5f);
    player.play();
    FakeAudioPlayer* first = platform.players.last();
    // setVolume only changes the stored value: the playing sample keeps 0.5 and gets no further
    // volume call, and the next sample opens at 1.7.
    player.setVolume(1.7f); // passed on unclamped
    EXPECT_EQ(player.getVolume(), 1.7f);
    EXPECT_EQ(first->volume, 0.5f);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"volume", "prepare", "play"}));
    first->finish(true);
    EXPECT_EQ(platform.players.last()->volume, 1.7f);
}

TEST_F(SamplePlayerTest, EndOfSampleStartsTheNextOneAndDropsTheFinishedPlayerAfterItsReport)
{
    HXRandMusicPlayer player(&delegate);
    // With two files, 5,5,2,0,0,1,1 gives 1; 1 again, a repeat, so 0; 0 repeats, so 1; 0; 0
    // repeats, so 1; 1 repeats, so 0; 1. The picks alternate.
    random.values = {5, 5, 2, 0, 0, 1, 1};
    player.play();
    std::vector<int> picks{indexOf(platform.players.last())};
    for (int i = 0; i < 6; ++i) {
        platform.players.last()->finish(true);
        picks.push_back(indexOf(platform.players.last()));
    }
    ASSERT_EQ(platform.players.made.size(), 7u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(platform.players.made[i], nullptr) << i;
    EXPECT_EQ(picks, (std::vector<int>{1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(delegate.events.size(), 7u);
    EXPECT_EQ(platform.application.backgroundTasks, 7);
    EXPECT_FALSE(log.contains("unsuccessful"));
}

TEST_F(SamplePlayerTest, UnsuccessfulEndLogsBareLineAndGoesOn)
{
    HXRandMusicPlayer player(&delegate);
    player.play();
    platform.players.last()->finish(false);
    // An unsuccessful end logs exactly this one line, then carries on as a successful end does.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"unsuccessful"}));
    EXPECT_EQ(platform.players.made.size(), 2u);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1", "noise:1"}));
}

TEST_F(SamplePlayerTest, DecodeErrorEndsTheChainAndKeepsThePlayer)
{
    HXRandMusicPlayer player(&delegate);
    player.play();
    FakeAudioPlayer* sample = platform.players.last();
    // A decode error reports not playing but keeps the platform player unstopped; the later end of
    // that sample opens nothing, and only the next play drops it and opens another.
    sample->decodeError();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1", "noise:0"}));
    ASSERT_EQ(platform.players.made[0], sample) << "the player is kept";
    EXPECT_EQ(sample->calls, (std::vector<std::string>{"volume", "prepare", "play"})) << "and not stopped";
    sample->finish(true);
    EXPECT_EQ(platform.players.made.size(), 1u) << "no further sample follows";
    EXPECT_EQ(delegate.events.size(), 2u);
    player.play();
    EXPECT_EQ(platform.players.made[0], nullptr);
    EXPECT_EQ(platform.players.made.size(), 2u);
}

TEST_F(SamplePlayerTest, InterruptionReportsWithoutTouchingThePlayer)
{
    HXRandMusicPlayer player(&delegate);
    player.play();
    FakeAudioPlayer* sample = platform.players.last();
    // Interruption start reports not playing and its end reports playing, but neither sends any
    // call to the platform player.
    sample->beginInterruption();
    sample->endInterruption();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1", "noise:0", "noise:1"}));
    EXPECT_EQ(sample->calls, (std::vector<std::string>{"volume", "prepare", "play"})) << "no call to the paused player";
    EXPECT_EQ(platform.players.made.size(), 1u);
    EXPECT_FALSE(player.isPlaying()) << "the paused sample stays paused";
}

TEST_F(SamplePlayerTest, EndOfSampleAfterInterruptionStartDoesNotGoOn)
{
    HXRandMusicPlayer player(&delegate);
    player.play();
    FakeAudioPlayer* sample = platform.players.last();
    sample->beginInterruption();
    // Once an interruption has begun, the end of the sample opens no next sample and reports
    // nothing more.
    sample->finish(true);
    EXPECT_EQ(platform.players.made.size(), 1u);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1", "noise:0"}));
}

TEST_F(SamplePlayerTest, FirstSampleThatCannotBeOpenedReportsNothing)
{
    // The first pick is index 1, so the very first open fails with this message.
    platform.players.failures["/res/samples/s1.wav"] = "The file is not an audio file.";
    HXRandMusicPlayer player(&delegate);
    player.play();
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(platform.players.made.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("<HXRandMusicPlayer::prepareToPlay:", 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find("> Error: The file is not an audio file."), std::string::npos) << log.lines[0];
    // A failed open leaves the session and delegate untouched; the single log line carries
    // prepareToPlay's tag and the error text.
    EXPECT_TRUE(platform.session.calls.empty());
}

TEST_F(SamplePlayerTest, NextSampleThatCannotBeOpenedStallsUntilPlayOrStop)
{
    // Draws of 0: the first pick is index 1, the next index 0, which fails to open.
    platform.players.failures["/res/samples/s0.wav"] = "broken";
    HXRandMusicPlayer player(&delegate);
    player.play();
    platform.players.last()->finish(true);
    // When the next sample fails to open, the chain stops silently: the finished player is
    // dropped, nothing new plays, and only a later play or stop moves on.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1"})) << "the stall is not reported";
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(platform.players.made.size(), 1u);
    EXPECT_EQ(platform.players.made[0], nullptr) << "the finished sample is dropped";
    EXPECT_TRUE(log.contains("> Error: broken"));

    // With the failure cleared, the next open succeeds.
    platform.players.failures.clear();
    player.play();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1", "noise:1"}));
    player.stop();
    EXPECT_EQ(delegate.events.back(), "noise:0");
}

TEST_F(SamplePlayerTest, DestructionStopsAndReports)
{
    {
        HXRandMusicPlayer player(&delegate);
        player.play();
    }
    // Destroying the player stops it: the platform player is dropped, stop is logged and the
    // delegate hears not playing.
    EXPECT_EQ(platform.players.made[0], nullptr);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"noise:1", "noise:0"}));
    EXPECT_TRUE(log.contains("> stopping"));
}

} // namespace
