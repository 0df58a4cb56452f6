// SPDX-License-Identifier: MIT
// The sleep timer on a fake clock: its steps, a count that runs only while the
// main sound plays, the fade at zero and the stop after it.
#include "media/SleepTimer.h"

#include "FakePlatform.h"
#include "FakeTimers.h"
#include "media/HXMM.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

class CountingListener : public SleepTimerListener {
public:
    void sleepTimerChanged() override { ++changes; }
    void sleepTimerEnded() override { ++endings; }
    int changes = 0;
    int endings = 0;
};

class SleepTimerTest : public ::testing::Test {
protected:
    SleepTimerTest()
    {
        timer.addListener(&listener);
    }
    ~SleepTimerTest() override { timer.removeListener(&listener); }

    // What the owner does with the main sound: STOP, whose report comes back in.
    void stopMainSound()
    {
        ++stops;
        fade.calls.push_back("stop");
        timer.mainSoundStateChanged(false);
    }

    fakes::FakeTimerService timers;
    fakes::FakeMasterFade fade;
    int stops = 0;
    SleepTimer timer{timers, &fade, [this] { stopMainSound(); }};
    CountingListener listener;
};

TEST_F(SleepTimerTest, EachPressStepsToTheNextLengthAndBackToOff)
{
    const char* readouts[] = {"15:00", "30:00", "45:00", "60:00", "1:30:00", "2:00:00", "OFF", "15:00"};
    EXPECT_EQ(timer.readout(), "OFF");
    EXPECT_FALSE(timer.isSet());
    for (const char* expected : readouts) {
        timer.step();
        EXPECT_EQ(timer.readout(), expected);
    }
    // A length set from elsewhere steps on to the next longer choice.
    struct Case {
        seconds set;
        minutes next;
    } cases[] = {{seconds(8), minutes(15)}, {minutes(100), minutes(120)}, {minutes(150), minutes(0)}};
    for (const Case& c : cases) {
        timer.setLength(c.set);
        timer.step();
        EXPECT_EQ(timer.length(), c.next) << c.set.count();
    }
}

TEST_F(SleepTimerTest, TheCountRunsOnlyWhileTheMainSoundPlaysAndStartsOverAfterAStop)
{
    timer.setLength(minutes(15));
    timers.advance(hours(1)); // not playing: nothing counts
    EXPECT_EQ(timer.readout(), "15:00");
    EXPECT_FALSE(timer.isCounting());

    timer.mainSoundStateChanged(true);
    timers.advance(minutes(10));
    EXPECT_EQ(timer.readout(), "05:00");
    timer.mainSoundStateChanged(true); // the sample chain repeats its YES at each sample
    timers.advance(milliseconds(500));
    EXPECT_EQ(timer.readout(), "05:00"); // 4:59.5 left, rounded up

    timer.mainSoundStateChanged(false); // STOP keeps the choice
    EXPECT_TRUE(timer.isSet());
    EXPECT_EQ(timer.readout(), "15:00");
    timers.advance(minutes(20));
    EXPECT_TRUE(fade.calls.empty());

    timer.mainSoundStateChanged(true); // the next START counts the whole length
    timers.advance(minutes(14) + seconds(59));
    EXPECT_EQ(timer.readout(), "00:01");
    EXPECT_TRUE(fade.calls.empty());
}

TEST_F(SleepTimerTest, ZeroFadesOverTheFadeLengthThenStopsLikeStopAndLiftsTheFade)
{
    timer.setLength(minutes(15));
    timer.mainSoundStateChanged(true);
    timers.advance(minutes(15));
    EXPECT_TRUE(timer.isFading());
    EXPECT_EQ(fade.calls, (std::vector<std::string>{"fade:60000"}));
    EXPECT_EQ(timer.readout(), "00:00");

    timers.advance(seconds(59));
    EXPECT_EQ(stops, 0);
    timers.advance(seconds(1));
    // The stop comes at the fade's end; the silence is held a moment for what
    // the output still had of the sound, then the fade is lifted.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(listener.endings, 1);
    EXPECT_EQ(fade.calls, (std::vector<std::string>{"fade:60000", "stop"}));
    timers.advance(milliseconds(500));
    EXPECT_EQ(fade.calls, (std::vector<std::string>{"fade:60000", "stop", "cancel"}));
    EXPECT_FALSE(timer.isFading());
    EXPECT_EQ(timer.readout(), "15:00");
    timers.advance(hours(2));
    EXPECT_EQ(stops, 1);
}

TEST_F(SleepTimerTest, TheStopWaitsForAnOutputThatIsBehindButNotForever)
{
    timer.setFadeLength(seconds(4));
    timer.setLength(seconds(8));
    timer.mainSoundStateChanged(true);
    fade.complete = false;
    timers.advance(seconds(12));
    EXPECT_EQ(stops, 0);
    timers.advance(milliseconds(100));
    fade.complete = true;
    timers.advance(milliseconds(100));
    EXPECT_EQ(stops, 1);

    fade.complete = false; // an output that never says so is stopped all the same
    timer.mainSoundStateChanged(true);
    timers.advance(seconds(12) + seconds(2));
    EXPECT_EQ(stops, 2);
}

TEST_F(SleepTimerTest, AStopOrAPressDuringTheFadeLiftsIt)
{
    timer.setLength(minutes(15));
    timer.mainSoundStateChanged(true);
    timers.advance(minutes(15) + seconds(10));
    ASSERT_TRUE(timer.isFading());
    timer.step(); // 30 min: the sound comes back and counts again
    EXPECT_FALSE(timer.isFading());
    EXPECT_TRUE(timer.isCounting());
    EXPECT_EQ(timer.readout(), "30:00");
    EXPECT_EQ(fade.calls.back(), "cancel");

    timers.advance(minutes(30) + seconds(10));
    ASSERT_TRUE(timer.isFading());
    timer.mainSoundStateChanged(false); // STOP pressed while it fades
    EXPECT_FALSE(timer.isFading());
    EXPECT_EQ(fade.calls.back(), "cancel");
    timers.advance(minutes(5));
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(listener.endings, 0);
}

TEST_F(SleepTimerTest, ANoLengthFadeStopsAtZeroAndLengthsAreClamped)
{
    timer.setFadeLength(seconds(700));
    EXPECT_EQ(timer.fadeLength(), SleepTimer::kMaxFade);
    timer.setFadeLength(seconds(-3));
    EXPECT_EQ(timer.fadeLength(), milliseconds(0));
    timer.setLength(seconds(5));
    timer.mainSoundStateChanged(true);
    timers.advance(seconds(5));
    EXPECT_EQ(stops, 1);
    // A start before the lift lifts it at once, before anything new is mixed.
    timer.mainSoundStateChanged(true);
    EXPECT_EQ(fade.calls, (std::vector<std::string>{"fade:0", "stop", "cancel"}));
}

TEST_F(SleepTimerTest, TheReadoutChangesOncePerSecondAndNoMore)
{
    timer.setLength(seconds(90));
    timer.mainSoundStateChanged(true);
    listener.changes = 0;
    timers.advance(seconds(10));
    EXPECT_EQ(listener.changes, 10);
    EXPECT_EQ(timer.readout(), "01:20");
    // Without anyone to show it, the timer sleeps until zero.
    timer.removeListener(&listener);
    timer.setLength(seconds(90));
    EXPECT_EQ(timers.armed(), 1);
    timers.advance(seconds(89));
    EXPECT_TRUE(timer.isCounting());
    timer.addListener(&listener);
}

// The media manager's own timer, on the fake platform: the end of the fade is
// the very STOP a press would give.
class ReportLog : public HXMMDelegate {
public:
    void recordingStateChangeToRecording(bool v) override { events.push_back(std::string("rec:") + (v ? "1" : "0")); }
    void playingRecordPlaybackStateChangedToPlaying(bool v) override { events.push_back(std::string("play:") + (v ? "1" : "0")); }
    void playingNoisesStateChangedToPlaying(bool v) override { events.push_back(std::string("noises:") + (v ? "1" : "0")); }
    std::vector<std::string> events;
};

class MediaSleepTimerTest : public ::testing::Test {
protected:
    MediaSleepTimerTest()
    {
        platform.resources.samples = {"/samples/a.wav", "/samples/b.wav"};
        HXRandMusicPlayer::resetSamplesPathsForTests();
        HXMM::resetShared();
        HXMM::get()->setDelegate(&log);
    }
    ~MediaSleepTimerTest() override
    {
        HXMM::resetShared();
        HXRandMusicPlayer::resetSamplesPathsForTests();
    }
    // What the delegate, the log and the engines saw from a start, a take, and then the end.
    std::vector<std::string> night(const std::function<void()>& end)
    {
        HXMM* mm = HXMM::get();
        mm->start();
        mm->startRecording();
        log.events.clear();
        fakes::LogCapture lines;
        end();
        std::vector<std::string> seen = log.events;
        for (const std::string& line : lines.lines)
            seen.push_back("log " + line);
        seen.push_back(mm->isPlaying() ? "sound on" : "sound off");
        seen.push_back(mm->noiseGenerator()->isPlaying() ? "noise on" : "noise off");
        seen.push_back(mm->isRecording() ? "recording" : "not recording");
        mm->stopRecording();
        return seen;
    }

    fakes::FakePlatform platform;
    fakes::ScriptedRandom random;
    ReportLog log;
};

TEST_F(MediaSleepTimerTest, TheEndOfTheFadeIsTheStopAPressGivesAndTheTakeGoesOn)
{
    HXMM* mm = HXMM::get();
    ASSERT_NE(mm->sleepTimer(), nullptr);
    const std::vector<std::string> pressed = night([&] { mm->stop(); });

    mm->sleepTimer()->setLength(seconds(30));
    mm->sleepTimer()->setFadeLength(seconds(5));
    const std::vector<std::string> timed = night([&] {
        platform.timers.advance(seconds(30));
        EXPECT_TRUE(mm->isPlaying()); // fading, not stopped
        EXPECT_TRUE(mm->sleepTimer()->isFading());
        platform.timers.advance(seconds(5) + milliseconds(500));
    });
    // The timer's own log line about the fade comes first; the rest is the same.
    ASSERT_FALSE(timed.empty());
    std::vector<std::string> withoutFadeLine;
    for (const std::string& s : timed)
        if (s.find("fading out") == std::string::npos)
            withoutFadeLine.push_back(s);
    EXPECT_EQ(withoutFadeLine, pressed);
    EXPECT_EQ(platform.masterFade.calls, (std::vector<std::string>{"fade:5000", "cancel"}));
    EXPECT_TRUE(mm->sleepTimer()->isSet());
}

TEST(SleepTimerFormat, WholeSecondsRoundedUpAndHoursOnlyAboveAnHour)
{
    struct Case {
        milliseconds d;
        const char* text;
    } cases[] = {{milliseconds(0), "00:00"},     {milliseconds(-5), "00:00"},   {milliseconds(1), "00:01"},
                 {milliseconds(59'000), "00:59"}, {minutes(15), "15:00"},       {minutes(60), "60:00"},
                 {seconds(3601), "1:00:01"},      {minutes(90), "1:30:00"},     {hours(24), "24:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(SleepTimer::formatDuration(c.d), c.text) << c.d.count();
}

} // namespace
