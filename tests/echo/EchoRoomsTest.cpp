// SPDX-License-Identifier: MIT
// The whole offline road over simulated rooms (our sound through a speaker,
// the air and a tail; the room's floor; a snore, talk, a dog, a phone and a
// door): the echo goes, the five events stay at their level and each still
// makes a take, and fewer takes of our own sound are left than without the
// canceller. With nothing played the path passes the microphone through
// untouched and runs no canceller.
#include "echo/EchoPath.h"
#include "room/Night.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(EchoRooms, EchoGoesEventsStay)
{
    struct Case {
        const char* name;
        int rate;
        double delay, drift;
        bool clip;
        double minErle;     // dB after the first 10 s, away from the events
        double maxChange;   // dB, any event's level
        int maxExtra;       // takes of our own sound left
    };
    const Case cases[] = {
        {"linear room, 16 kHz", 16000, 0.028, 0, false, 30.0, 2.0, 4},
        {"linear room, 8 kHz", 8000, 0.028, 0, false, 27.0, 5.0, 4},
        {"soft-clipped speaker at 60 ms", 8000, 0.060, 0, true, 27.0, 5.0, 4},
        {"80 ppm drift", 8000, 0.028, 80, false, 24.0, 5.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room::RoomSettings r;
        r.rate = c.rate;
        r.delaySeconds = c.delay;
        r.driftPpm = c.drift;
        r.softClip = c.clip;
        const room::Night night = room::makeNight(r, 120.0);
        const room::Score raw = room::score(night, night.mic);
        const room::Cleaned cleaned = room::cancelEcho(night, echo::CancellerKind::Speex);
        ASSERT_EQ(cleaned.out.size(), night.mic.size());
        const room::Score s = room::score(night, cleaned.out);
        EXPECT_GE(room::erleDb(night, cleaned.out), c.minErle);
        EXPECT_EQ(s.found, 5);
        EXPECT_LE(std::abs(s.worstChangeDb), c.maxChange);
        EXPECT_LE(s.extra, c.maxExtra);
        EXPECT_LT(s.extra, raw.extra);
    }
}

TEST(EchoRooms, NothingPlayedPassesThroughUntouched)
{
    room::RoomSettings r;
    r.rate = 8000;
    const room::Night night = room::makeNight(r, 30.0);
    for (const int channels : {1, 2}) {
        echo::EchoPathSettings ps;
        ps.sampleRate = 8000;
        ps.channels = channels;
        ps.referenceRate = 44100;
        auto path = echo::EchoPath::create(ps);
        ASSERT_TRUE(path);
        std::vector<float> in(night.mic.size() * size_t(channels));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = night.mic[i / size_t(channels)];
        // Silence is played: the tap offers blocks of zeros.
        const std::vector<float> zeros(4410, 0.0f);
        std::vector<float> out(in.size() + path->frameSize() * size_t(channels));
        size_t w = 0;
        for (size_t at = 0; at < night.mic.size(); at += 800) {
            path->pushReference(zeros.data(), zeros.size(), int64_t(at) * 44100 / 8000);
            const size_t n = std::min<size_t>(800, night.mic.size() - at);
            w += path->process(in.data() + at * size_t(channels), n, out.data() + w * size_t(channels));
        }
        w += path->finish(out.data() + w * size_t(channels));
        ASSERT_EQ(w, night.mic.size());
        out.resize(in.size());
        EXPECT_EQ(out, in);
        EXPECT_EQ(path->cancelledFrames(), 0);
    }
}

} // namespace
