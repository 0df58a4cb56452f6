// SPDX-License-Identifier: MIT
// The speaker's curve found live, as the night listener feeds it: the played
// sound in 100 ms blocks at the output's rate, the microphone at 8 kHz stereo
// in 100 ms captures. A clipping speaker's drive is found once a stretch has
// been heard, a linear one stays linear; a microphone whose stretch breaks (a
// gap, a new alignment) waits for a whole stretch again; going away mid-fit stops the
// worker.
#include "echo/LiveSpeakerFit.h"
#include "room/Night.h"
#include "WaitForThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Fed {
    std::vector<float> played; // at the room's rate
    std::vector<float> mic;    // 8 kHz stereo
};

Fed feedFor(const room::Night& night)
{
    Fed f;
    f.played = night.played;
    const std::vector<float> mono = room::resampled(night.mic, night.room.rate, 8000);
    f.mic.resize(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        f.mic[2 * i] = f.mic[2 * i + 1] = mono[i];
    return f;
}

// Feeds seconds of the night (from `from`) as live, 100 ms at a time; true
// once a result came, which is then in *result.
bool feed(echo::LiveSpeakerFit& fit, const Fed& f, int rate, double from, double seconds,
          const echo::Alignment& alignment, echo::SpeakerFitResult* result)
{
    const auto playedBlock = size_t(rate / 10);
    for (double t = from; t < from + seconds; t += 0.1) {
        const auto p = size_t(t * rate);
        if (p + playedBlock <= f.played.size())
            fit.pushPlayed(f.played.data() + p, playedBlock, rate, int64_t(p));
        const auto m = size_t(t * 8000);
        if (2 * (m + 800) <= f.mic.size())
            fit.pushMicrophone(f.mic.data() + 2 * m, 800, 2, int64_t(m), alignment);
        if (fit.takeResult(result))
            return true;
    }
    return false;
}

bool waitForResult(echo::LiveSpeakerFit& fit, echo::SpeakerFitResult* result)
{
    return waitForThread([&] { return fit.takeResult(result); }, 120);
}

TEST(LiveSpeakerFit, FindsTheCurveOnceAStretchOfOurSoundIsHeard)
{
    struct Case {
        const char* name;
        bool clip;
    };
    for (const Case& c : {Case {"clipping speaker", true}, Case {"linear speaker", false}}) {
        SCOPED_TRACE(c.name);
        room::RoomSettings r;
        r.rate = 16000;
        r.delaySeconds = 0.06;
        r.softClip = c.clip;
        const room::Night night = room::makeNight(r, 70.0);
        const Fed f = feedFor(night);
        echo::LiveSpeakerFitSettings s;
        s.fitSeconds = 40.0;
        echo::LiveSpeakerFit fit(s);
        echo::SpeakerFitResult result;
        // Nothing before the stretch (here 40 s) is heard.
        EXPECT_FALSE(feed(fit, f, r.rate, 0.0, 39.0, {0.06, 0}, &result));
        if (!feed(fit, f, r.rate, 39.0, 30.0, {0.06, 0}, &result)) {
            ASSERT_TRUE(waitForResult(fit, &result));
        }
        EXPECT_EQ(fit.fits(), 1);
        ASSERT_TRUE(result.measured);
        if (c.clip) {
            EXPECT_NEAR(result.curve.drive, 4.0, 0.4);
            EXPECT_GT(result.curve.rollOffHz, 100.0);
            EXPECT_LT(result.curve.rollOffHz, 220.0);
        } else {
            EXPECT_TRUE(result.curve.linear());
        }
    }
}

TEST(LiveSpeakerFit, ABrokenStretchWaitsForAWholeStretchAgain)
{
    room::RoomSettings r;
    r.rate = 16000;
    r.delaySeconds = 0.06;
    r.softClip = true;
    const room::Night night = room::makeNight(r, 45.0);
    const Fed f = feedFor(night);
    echo::LiveSpeakerFitSettings s;
    s.fitSeconds = 10.0;
    echo::LiveSpeakerFit fit(s);
    echo::SpeakerFitResult result;
    EXPECT_FALSE(feed(fit, f, r.rate, 0.0, 8.0, {0.06, 0}, &result));
    // The alignment moves: the 8 s heard so far no longer count.
    EXPECT_FALSE(feed(fit, f, r.rate, 8.0, 9.0, {0.07, 0}, &result));
    EXPECT_EQ(fit.fits(), 0);
    // A gap in the microphone: again.
    EXPECT_FALSE(feed(fit, f, r.rate, 18.0, 9.5, {0.07, 0}, &result));
    EXPECT_EQ(fit.fits(), 0);
    // Then ten whole seconds: a fit.
    if (!feed(fit, f, r.rate, 30.0, 12.0, {0.07, 0}, &result)) {
        ASSERT_TRUE(waitForResult(fit, &result));
    }
    EXPECT_EQ(fit.fits(), 1);
    EXPECT_TRUE(result.measured);
}

TEST(LiveSpeakerFit, GoingAwayMidFitStopsTheWorker)
{
    room::RoomSettings r;
    r.rate = 16000;
    r.softClip = true;
    const room::Night night = room::makeNight(r, 25.0);
    const Fed f = feedFor(night);
    echo::LiveSpeakerFitSettings s;
    s.fitSeconds = 20.0;
    auto fit = std::make_unique<echo::LiveSpeakerFit>(s);
    echo::SpeakerFitResult result;
    feed(*fit, f, r.rate, 0.0, 24.0, {0.028, 0}, &result);
    fit.reset(); // joins: the test would hang here if the worker did not stop
    SUCCEED();
}

} // namespace
