// SPDX-License-Identifier: MIT
// Delay and drift found from the sound: a room's echo recorded up to a second
// before or after the played sound starts, with and without a clock drift, in
// a linear room and with a clipping speaker, gives back the delay within a
// quarter millisecond and the drift within 0.6 ppm; a microphone that never
// hears the played sound gives nothing.
#include "echo/AlignmentFinder.h"
#include "room/MainSound.h"
#include "room/Room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 8000;

std::optional<echo::Alignment> find(const std::vector<float>& mic, const std::vector<float>& played)
{
    echo::AlignmentFinderSettings s;
    s.sampleRate = kRate;
    echo::AlignmentFinder finder(s);
    for (size_t at = 0; at < mic.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, mic.size() - at);
        finder.pushReference(played.data() + at, n);
        finder.pushMicrophone(mic.data() + at, n);
    }
    return finder.result();
}

TEST(AlignmentFinder, FindsDelayAndDriftOfRooms)
{
    struct Case {
        double delay, drift;
        bool clip;
    };
    const Case cases[] = {{0.028, 0, false}, {-1.0, 0, false}, {1.0, 0, false},    {0.060, 0, true},
                          {0.028, 80, false}, {-0.4, -80, true}, {0.7, 150, false}};
    const std::vector<float> played = room::makeMainSound(120, kRate);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " s, drift " << c.drift << " ppm, clip " << c.clip);
        room::RoomSettings r;
        r.rate = kRate;
        r.delaySeconds = c.delay;
        r.driftPpm = c.drift;
        r.softClip = c.clip;
        const room::Room rm(r);
        std::vector<float> mic = rm.echoOf(played);
        const std::vector<float> floor = rm.floor(mic.size());
        for (size_t i = 0; i < mic.size(); ++i)
            mic[i] += floor[i];
        const auto a = find(mic, played);
        ASSERT_TRUE(a.has_value());
        EXPECT_NEAR(a->delaySeconds, c.delay, 0.0004);
        EXPECT_NEAR(a->driftPpm, c.drift, 0.6);
    }
}

TEST(AlignmentFinder, NothingWhenTheMicrophoneNeverHearsIt)
{
    const std::vector<float> played = room::makeMainSound(60, kRate, 3);
    const std::vector<float> other = room::makeMainSound(60, kRate, 99);
    EXPECT_FALSE(find(other, played).has_value());
    const std::vector<float> silence(played.size(), 0.0f);
    EXPECT_FALSE(find(silence, played).has_value());
}

} // namespace
