// SPDX-License-Identifier: MIT
// The speaker's curve found from the sound over simulated rooms: a speaker
// that stays linear gives a linear curve (the canceller is left as it was),
// one that clips gives its drive and roll-off, with or without a drift between
// the clocks; too little sound says nothing. And the model itself: linear is
// untouched, a clip rounds off what is loud and keeps what is quiet.
#include "echo/SpeakerFit.h"
#include "echo/SpeakerModel.h"
#include "room/Night.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SpeakerFit, FindsTheCurveOfTheRoomsSpeaker)
{
    struct Case {
        const char* name;
        int rate;
        bool clip;
        double drive; // the room's speaker, when it clips
        double drift;
        double seconds; // of sound to fit on
    };
    const Case cases[] = {
        {"linear speaker", 8000, false, 0, 0, 30},
        {"linear speaker, 80 ppm drift", 8000, false, 0, 80, 30},
        {"clipping speaker", 8000, true, 4.0, 0, 30},
        {"clipping speaker, 80 ppm drift", 8000, true, 4.0, 80, 30},
        {"clipping harder, 16 kHz", 16000, true, 8.0, 0, 20},
        {"clipping gently", 8000, true, 2.0, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room::RoomSettings r;
        r.rate = c.rate;
        r.delaySeconds = 0.06;
        r.softClip = c.clip;
        r.clipDrive = c.drive;
        r.driftPpm = c.drift;
        const room::Night night = room::makeNight(r, c.seconds + 12.0);
        echo::SpeakerFitSettings fs;
        fs.sampleRate = c.rate;
        const auto from = size_t(10 * c.rate);
        const echo::SpeakerFitResult fit =
            echo::SpeakerFit(fs).fit(night.mic.data() + from, size_t(c.seconds * c.rate), int64_t(from),
                                     night.played.data(), night.played.size(), 0, {0.06, c.drift});
        ASSERT_TRUE(fit.measured);
        if (!c.clip) {
            EXPECT_TRUE(fit.curve.linear()) << fit.curve.drive;
            EXPECT_LT(fit.linearDb - fit.curveDb, fs.minGainDb);
            continue;
        }
        ASSERT_FALSE(fit.curve.linear());
        EXPECT_NEAR(fit.curve.drive, c.drive, 0.05 * c.drive);
        // The room's speaker rolls off at 150 Hz.
        EXPECT_GT(fit.curve.rollOffHz, 110.0);
        EXPECT_LT(fit.curve.rollOffHz, 200.0);
    }
}

TEST(SpeakerFit, TooLittleSoundSaysNothing)
{
    room::RoomSettings r;
    r.rate = 8000;
    r.softClip = true;
    const room::Night night = room::makeNight(r, 6.0);
    echo::SpeakerFitSettings fs;
    fs.sampleRate = 8000;
    const echo::SpeakerFitResult fit =
        echo::SpeakerFit(fs).fit(night.mic.data(), night.mic.size(), 0, night.played.data(), night.played.size(), 0,
                                 {0.028, 0});
    EXPECT_FALSE(fit.measured);
    EXPECT_TRUE(fit.curve.linear());
}

TEST(SpeakerModel, LinearPassesClipRoundsOffTheLoud)
{
    std::vector<float> x(8000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.9 * std::sin(2 * M_PI * 1000.0 * double(i) / 8000.0));
    std::vector<float> y(x.size());
    echo::SpeakerModel linear(echo::SpeakerCurve {150.0, 0.0}, 8000);
    linear.process(x.data(), y.data(), x.size());
    EXPECT_EQ(y, x);

    echo::SpeakerModel clip(echo::SpeakerCurve {0.0, 4.0}, 8000);
    clip.process(x.data(), y.data(), x.size());
    float peak = 0;
    for (float v : y)
        peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, std::tanh(4.0 * 0.9) / 4.0, 1e-3); // rounded off at a quarter
    const float quiet = 1e-3f;
    float out = 0;
    echo::SpeakerModel(echo::SpeakerCurve {0.0, 4.0}, 8000).process(&quiet, &out, 1);
    EXPECT_NEAR(out, quiet, 1e-7); // what is quiet stays as it was
}

} // namespace
