// SPDX-License-Identifier: MIT
// The power policy: which locks each thing that runs holds, and the way
// through the machine's sleep on the fake platform - the takes end before the
// sleep-delay lock goes, the output fades first, and after the wake the lock
// comes back and what ran goes on (RECORD in a new take, the sleep timer from
// where it stood).
#include "NoiseBuffer.h"
#include "app/PowerPolicy.h"

#include "media/HXMM.h"
#include "recorder/RecordStore.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Activity = PowerPolicy::Activity;
using Phase = PowerPolicy::SleepPhase;
using Locks = platform::PowerLocks;
using namespace std::chrono_literals;

// This is a table check of locksFor alone, with no platform. In this table only the Asleep rows
// with something running keep the first lock and drop the second, while GettingReady still gives
// what Awake gives.
TEST(PowerPolicyRules, WhatRunsDecidesTheLocksAndSleepLetsOnlyTheDelayGo)
{
    struct Case {
        const char* what;
        Activity running;
        Phase phase;
        Locks locks;
    };
    // The four flags follow the order the named constants spell out: main sound, RECORD, LISTEN,
    // PLAYBACK. `nothing` is all false and `everything` is all true.
    const Activity nothing {};
    const Activity mainSound {true, false, false, false};
    const Activity recording {false, true, false, false};
    const Activity listening {false, false, true, false};
    const Activity playback {false, false, false, true};
    const Activity everything {true, true, true, true};
    const Case cases[] = {
        {"nothing runs", nothing, Phase::Awake, {false, false}},
        {"main sound", mainSound, Phase::Awake, {true, true}},
        {"RECORD", recording, Phase::Awake, {true, true}},
        {"LISTEN", listening, Phase::Awake, {true, true}},
        {"PLAYBACK", playback, Phase::Awake, {true, true}},
        {"everything", everything, Phase::Awake, {true, true}},
        {"getting ready holds the sleep back", mainSound, Phase::GettingReady, {true, true}},
        {"getting ready with nothing on", nothing, Phase::GettingReady, {false, false}},
        {"asleep: the delay goes, idle waits for what comes back", recording, Phase::Asleep, {true, false}},
        {"asleep with nothing on", nothing, Phase::Asleep, {false, false}},
    };
    for (const Case& c : cases) {
        // Each failure is tagged with the row's text, so a wrong row can be told apart in the
        // loop.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PowerPolicy::locksFor(c.running, c.phase), c.locks);
        // Never a lock that keeps the machine up without a reason.
        if (!c.running.any()) {
            EXPECT_EQ(PowerPolicy::locksFor(c.running, c.phase), Locks {});
        }
    }
}

class PowerPolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform.resources.samples = {"/samples/a.wav", "/samples/b.wav"};
        HXRandMusicPlayer::resetSamplesPathsForTests();
        HXMM::resetShared();
        // The policy is built last, over the fake power manager, after the shared manager has been
        // reset.
        policy = std::make_unique<PowerPolicy>(&platform.power);
    }
    void TearDown() override
    {
        // The policy is destroyed before the shared manager is reset, the reverse of the order
        // SetUp builds them.
        policy.reset();
        HXMM::resetShared();
        HXRandMusicPlayer::resetSamplesPathsForTests();
    }
    HXMM* mm() { return HXMM::get(); }
    const Locks& held() const { return platform.power.held; }
    // The sleep goes ahead once the output's quick fade has been seen silent.
    void sleepAndSettle()
    {
        platform.power.sleep();
        // Advancing 100 ms lets a pending fade check run before the test looks at the locks.
        platform.timers.advance(100ms);
    }

    fakes::FakePlatform platform;
    fakes::ScriptedRandom random;
    fakes::LogCapture log;
    std::unique_ptr<PowerPolicy> policy;
};

// Each activity started alone must take both locks, and its stop must give both back. Between
// rounds the locks are checked to be empty.
TEST_F(PowerPolicyTest, EachThingThatRunsHoldsBothLocksUntilItStops)
{
    struct Case {
        const char* what;
        // Pointers to member functions let one loop drive each start and stop pair on the same
        // manager.
        void (HXMM::*start)();
        void (HXMM::*stop)();
    };
    const Case cases[] = {
        {"main sound", &HXMM::start, &HXMM::stop},
        {"RECORD", &HXMM::startRecording, &HXMM::stopRecording},
        {"LISTEN", &HXMM::startListening, &HXMM::stopListening},
        {"PLAYBACK", &HXMM::startPlayback, &HXMM::stopPlayback},
    };
    // This puts a take on the fake disk for PLAYBACK to select. The selection is repeated each
    // round, before anything starts.
    platform.files.touch("record_2014_01_01_00_00_00.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mm()->trySelectingRecord("record_2014_01_01_00_00_00.wav");
        EXPECT_EQ(held(), Locks {});
        (mm()->*c.start)();
        EXPECT_EQ(held(), (Locks {true, true}));
        (mm()->*c.stop)();
        EXPECT_EQ(held(), Locks {});
    }
    // RECORD waiting for a microphone that is not there yet is still on.
    platform.recorders.nextRecordStarts = false;
    mm()->startRecording();
    EXPECT_EQ(held(), (Locks {true, true}));
    mm()->stopRecording();
    EXPECT_EQ(held(), Locks {});
}

TEST_F(PowerPolicyTest, TheMainSoundFadesOutBeforeTheDelayGoesAndPlaysOnAfterTheWake)
{
    // The timer is 30 minutes long and 10 minutes are played, so 20 minutes remain when the sleep
    // comes.
    SleepTimer* timer = mm()->sleepTimer();
    timer->setLength(30min);
    mm()->start();
    platform.timers.advance(10min);
    ASSERT_EQ(held(), (Locks {true, true}));

    platform.masterFade.complete = false; // the output is still fading
    platform.power.sleep();
    // The last call the fake fade recorded must be the fade request made by the sleep.
    EXPECT_EQ(platform.masterFade.calls.back(), "fade:100");
    EXPECT_EQ(held(), (Locks {true, true})) << "the sleep waits for the fade";
    EXPECT_TRUE(mm()->isPlaying());
    platform.masterFade.complete = true;
    // Once the fade reports complete, 20 ms of timer time is enough for the wait to see it. The
    // sound stops, the second lock goes and the timer pauses at 20 minutes.
    platform.timers.advance(20ms);
    EXPECT_FALSE(mm()->isPlaying());
    EXPECT_EQ(held(), (Locks {true, false}));
    EXPECT_EQ(policy->phase(), Phase::Asleep);
    EXPECT_TRUE(timer->isPaused());
    EXPECT_EQ(timer->remaining(), 20min);

    // Three hours pass while asleep, yet the timer still stands at 20 minutes after the wake, so
    // sleep time never counts as playing time.
    platform.timers.advance(3h); // asleep: no playing time passes
    platform.power.wake();
    EXPECT_EQ(held(), (Locks {true, true}));
    // The wake cancels the fade, and the noise generator plays again because the main sound was on
    // before.
    EXPECT_EQ(platform.masterFade.calls.back(), "cancel");
    EXPECT_FALSE(platform.masterFade.fading);
    EXPECT_TRUE(mm()->isPlaying());
    EXPECT_TRUE(mm()->noiseGenerator()->isPlaying());
    EXPECT_TRUE(timer->isCounting());
    EXPECT_EQ(timer->remaining(), 20min) << "the count goes on from where it stood";
}

// Here the fade never completes. At 200 ms both locks are still held, and by 320 ms the sleep has
// gone ahead with the sound stopped, so the give-up wait lies between those two times.
TEST_F(PowerPolicyTest, AnOutputThatNeverFinishesTheFadeHoldsTheSleepBackAFewTenthsOfASecondAtMost)
{
    mm()->start();
    platform.masterFade.complete = false;
    platform.power.sleep();
    platform.timers.advance(200ms);
    EXPECT_EQ(held(), (Locks {true, true}));
    platform.timers.advance(120ms);
    EXPECT_EQ(held(), (Locks {true, false}));
    EXPECT_FALSE(mm()->isPlaying());
}

TEST_F(PowerPolicyTest, RecordEndsItsTakeBeforeTheSleepAndGoesOnInANewTakeAfterIt)
{
    // The two stamps are used in order: the first names the take opened at start, the second the
    // take opened after the wake, which the url check looks for.
    platform.clock.sequence = {"2015_03_07_23_00_00", "2015_03_08_06_30_00"};
    mm()->startRecording();
    fakes::FakeAudioRecorder* first = platform.recorders.last();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(mm()->isRecording());

    // Nothing sounds: the sleep may go ahead at once, once the take is closed.
    platform.power.sleep();
    // A null last() means the fake recorder was destroyed when the take closed.
    EXPECT_EQ(platform.recorders.last(), nullptr) << "the take is closed and its recorder gone";
    EXPECT_FALSE(mm()->isRecording());
    // RECORD stays switched on though nothing records, and that is what brings it back at the
    // wake.
    EXPECT_TRUE(mm()->isRecordingOn());
    EXPECT_EQ(held(), (Locks {true, false}));

    platform.power.wake();
    EXPECT_EQ(held(), (Locks {true, true}));
    EXPECT_TRUE(mm()->isRecording());
    // There are two recorder urls: the take before the sleep and the resumed one.
    ASSERT_EQ(platform.recorders.urls.size(), 2u);
    EXPECT_NE(platform.recorders.urls[1].find("record_2015_03_08_06_30_00.wav"), std::string::npos)
        << "named after the moment it resumed: " << platform.recorders.urls[1];

    // A stop after the wake is the end of it.
    mm()->stopRecording();
    EXPECT_EQ(held(), Locks {});
}

TEST_F(PowerPolicyTest, ListenClosesTheTakeItWritesAndGoesOnAfterTheWake)
{
    mm()->startListening();
    fakes::FakeAudioInput* input = platform.inputs.last();
    ASSERT_NE(input, nullptr);
    // Ten quiet seconds of noise, then a loud one: a take is being written.
    uint64_t state = 7;
    auto hear = [&](double seconds, double level) {
        // One block is 400 frames of two interleaved samples. Running seconds times 20 blocks
        // gives 8000 frames a second, so hear(10, ...) feeds 200 blocks.
        std::vector<int16_t> frames(400 * 2);
        for (int b = 0; b < int(seconds * 20); ++b) {
            testsupport::fillNoise(frames, state, level);
            input->capture(frames.data(), 400);
        }
    };
    hear(10, 0.003);
    hear(1, 0.3);
    ASSERT_TRUE(mm()->recorderEngine()->isWritingListenedTake());

    platform.power.sleep();
    EXPECT_EQ(held(), (Locks {true, false}));
    EXPECT_FALSE(mm()->recorderEngine()->isWritingListenedTake());
    EXPECT_EQ(platform.inputs.last(), nullptr) << "the microphone is let go for the sleep";
    EXPECT_TRUE(mm()->isListeningOn());
    // The take is complete on disk: its header counts exactly the data that follows it.
    const std::filesystem::path take = platform.files.docs / mm()->recorderEngine()->currentFilename();
    std::ifstream in(take, std::ios::binary);
    ASSERT_TRUE(in) << take;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 12u);
    uint32_t riff = 0;
    // The RIFF size at offset 4 counts every byte after the first 8.
    std::memcpy(&riff, bytes.data() + 4, 4);
    EXPECT_EQ(riff, bytes.size() - 8);
    size_t at = 12;
    uint32_t size = 0;
    // The walk starts at offset 12, where each chunk has an 8-byte header of id and size. An odd
    // size carries one pad byte, so the next chunk starts at at + 8 + size + (size & 1).
    for (; at + 8 <= bytes.size(); at += 8 + size + (size & 1)) {
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0)
            break;
    }
    ASSERT_LE(at + 8, bytes.size()) << "no data chunk";
    // The data chunk must be the last one, and its size must reach exactly to the end of the file.
    EXPECT_EQ(at + 8 + size, bytes.size());
    // 8000 frames of 4 bytes each is one second of two 16-bit channels, at the rate the capture
    // loop above feeds.
    EXPECT_GT(size, 8000u * 4) << "the second of sound and what came before it";

    platform.power.wake();
    EXPECT_EQ(held(), (Locks {true, true}));
    ASSERT_NE(platform.inputs.last(), nullptr);
    EXPECT_TRUE(mm()->isListening());
}

TEST_F(PowerPolicyTest, ASleepDuringTheTimersFadeEndsTheNightAsTheTimerWould)
{
    // This listener counts sleepTimerEnded calls, so the test can see that the sleep ended the
    // timer exactly once.
    struct Ended : SleepTimerListener {
        void sleepTimerChanged() override {}
        void sleepTimerEnded() override { ++ended; }
        int ended = 0;
    } listener;
    SleepTimer* timer = mm()->sleepTimer();
    timer->addListener(&listener);
    timer->setLength(15min);
    mm()->start();
    // 10 s past the 15-minute length, the timer is in its fade.
    platform.timers.advance(15min + 10s);
    ASSERT_TRUE(timer->isFading());

    // A sleep during the timer's fade ends the timer as if it ran out. The main sound goes off and
    // no lock is kept, not even the first.
    sleepAndSettle();
    EXPECT_EQ(listener.ended, 1);
    EXPECT_FALSE(mm()->isMainSoundOn());
    EXPECT_EQ(held(), Locks {});

    platform.power.wake();
    EXPECT_FALSE(mm()->isPlaying()) << "the night was over";
    EXPECT_EQ(held(), Locks {});
    // The listener is a local object, so it is taken off the timer before it goes out of scope.
    timer->removeListener(&listener);
}

TEST_F(PowerPolicyTest, AWakeBeforeTheFadeIsOverBringsEverythingBackAtOnce)
{
    mm()->start();
    // This is a fade that never completes, followed by a wake with no time advanced.
    platform.masterFade.complete = false;
    platform.power.sleep();
    platform.power.wake();
    EXPECT_TRUE(mm()->isPlaying());
    EXPECT_FALSE(platform.masterFade.fading);
    EXPECT_EQ(held(), (Locks {true, true}));
    EXPECT_EQ(policy->phase(), Phase::Awake);
    // A second later both locks remain: a fade check left pending from the cancelled sleep must
    // release nothing.
    platform.timers.advance(1s);
    EXPECT_EQ(held(), (Locks {true, true})) << "a fade poll left over lets nothing go";
}

TEST_F(PowerPolicyTest, PlaybackStopsForTheSleepAndStaysStopped)
{
    platform.files.touch("record_2014_01_01_00_00_00.wav");
    mm()->trySelectingRecord("record_2014_01_01_00_00_00.wav");
    mm()->startPlayback();
    ASSERT_TRUE(mm()->isPlayingPlayback());
    // PLAYBACK ends for the sleep and is not brought back, so nothing runs and no lock is held on
    // either side of the wake.
    sleepAndSettle();
    EXPECT_FALSE(mm()->isPlayingPlayback());
    EXPECT_EQ(held(), Locks {});
    platform.power.wake();
    EXPECT_FALSE(mm()->isPlayingPlayback());
    EXPECT_EQ(held(), Locks {});
}

TEST_F(PowerPolicyTest, WithoutAPowerManagerNothingIsHeldAndEverythingPlays)
{
    // This replaces the fixture's policy with one that has no power manager. Starting the sound
    // and then destroying the policy must leave it playing.
    policy = std::make_unique<PowerPolicy>(nullptr);
    mm()->start();
    EXPECT_TRUE(mm()->isPlaying());
    policy.reset();
    EXPECT_TRUE(mm()->isPlaying());
}

} // namespace
