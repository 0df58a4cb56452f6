// SPDX-License-Identifier: MIT
// The live alignment fed as the night listener feeds it: every 50 ms the
// played block (16 kHz) and the microphone's capture (8 kHz) of a bedroom
// that hears it, with a delay guess that jitters as latency reports do. The
// line it offers stays within a sample of where the echo really lies: for a
// fixed delay, a delay that jumps part way (after the jump is confirmed), and
// a microphone clock that drifts; the guess's jitter does not move it; while
// nothing is played, or the microphone does not hear it, what was found is
// kept.
#include "echo/LiveAlignment.h"
#include "room/MainSound.h"
#include "room/Room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kPlayedRate = 16000;
constexpr int kMicRate = 8000;
constexpr double kSample = 1.0 / kMicRate;

// What the microphone hears (8 kHz) of `played` (16 kHz) in a bedroom.
std::vector<float> hear(const std::vector<float>& played, double delay, double driftPpm, bool clip = false)
{
    room::RoomSettings r;
    r.rate = kPlayedRate;
    r.delaySeconds = delay;
    r.driftPpm = driftPpm;
    r.softClip = clip;
    return room::resampled(room::Room(r).heard(played), kPlayedRate, kMicRate);
}

struct Trace {
    double worst = 0;         // the largest distance from the truth once settled, in seconds
    double last = 0;          // the line's delay at the end, less the truth
    double driftPpm = 0;      // the line's drift at the end
    size_t matches = 0;
    bool found = false;
};

// Feeds 50 ms at a time; truth(t): the real delay at microphone second t;
// settled(t): whether t counts towards the worst distance.
Trace run(const std::vector<float>& played, const std::vector<float>& mic, const std::function<double(double)>& truth,
          const std::function<double(double)>& guess, const std::function<bool(double)>& settled)
{
    echo::LiveAlignmentSettings s;
    s.sampleRate = kMicRate;
    s.referenceRate = kPlayedRate;
    echo::LiveAlignment live(s);
    Trace trace;
    const size_t blocks = mic.size() / 400;
    for (size_t k = 0; k < blocks; ++k) {
        const double t = double(k) * 0.05;
        live.pushReference(played.data() + k * 800, 800, int64_t(k * 800));
        live.pushMicrophone(mic.data() + k * 400, 400, int64_t(k * 400), guess(t));
        if (!live.alignment())
            continue;
        const echo::Alignment& a = *live.alignment();
        const double now = double(k + 1) * 0.05;
        const double error = a.delaySeconds + now * a.driftPpm * 1e-6 - truth(now);
        if (settled(now))
            trace.worst = std::max(trace.worst, std::abs(error));
        trace.last = error;
        trace.driftPpm = a.driftPpm;
        trace.found = true;
    }
    trace.matches = live.matches();
    return trace;
}

TEST(LiveAlignment, FollowsWhereTheEchoLies)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.013, 0.013);
    struct Case {
        const char* name;
        double delay;     // seconds
        double jumpAt;    // microphone seconds; 0: no jump
        double jumpBy;    // seconds
        double driftPpm;
        bool clip;
        double guessOff;  // how far the reports are off, before their jitter
    };
    const Case cases[] = {
        {"a fixed delay", 0.150, 0, 0, 0, false, 0.045},
        {"a delay the reports put 0.4 s off", 0.300, 0, 0, 0, false, -0.4},
        {"a clipping speaker", 0.090, 0, 0, 0, true, 0.030},
        {"a delay that jumps by 5 ms", 0.150, 20, 0.005, 0, false, 0.045},
        {"a delay that jumps back by 20 ms", 0.150, 20, -0.020, 0, false, 0.045},
        {"a microphone 45 ppm fast", 0.150, 0, 0, 45, false, 0.045},
        {"a microphone 80 ppm slow", 0.150, 0, 0, -80, false, 0.045},
    };
    const std::vector<float> played = room::makeMainSound(40.0, kPlayedRate, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> mic = hear(played, c.delay, c.driftPpm, c.clip);
        if (c.jumpAt > 0) {
            const std::vector<float> after = hear(played, c.delay + c.jumpBy, c.driftPpm, c.clip);
            std::copy(after.begin() + long(c.jumpAt * kMicRate), after.end(), mic.begin() + long(c.jumpAt * kMicRate));
        }
        auto truth = [&](double t) {
            const double d = c.delay + (c.jumpAt > 0 && t >= c.jumpAt ? c.jumpBy : 0.0);
            return d + t * c.driftPpm * 1e-6;
        };
        // Settled: after the first few matches, and not within 8 s after a jump (two matches confirm it).
        auto settled = [&](double t) { return t > 8.0 && !(c.jumpAt > 0 && t >= c.jumpAt && t < c.jumpAt + 8.0); };
        const Trace trace = run(played, mic, truth, [&](double t) { return truth(t) + c.guessOff + jitter(random); },
                                settled);
        ASSERT_TRUE(trace.found);
        EXPECT_LT(trace.worst, kSample) << "within a sample once settled";
        EXPECT_LT(std::abs(trace.last), 0.25 * kSample);
        // The line is fitted over a few seconds (a loopback's drift changes that often): a few ppm.
        EXPECT_NEAR(trace.driftPpm, c.driftPpm, 6.0);
    }
}

TEST(LiveAlignment, KeepsWhatItFoundWhileNothingMatches)
{
    // 20 s of our sound heard, then 20 s in which nothing is played (or the
    // microphone hears only a fan), then our sound again from the same stream.
    const std::vector<float> played = room::makeMainSound(60.0, kPlayedRate, 5);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    struct Case {
        const char* name;
        bool silentPlayed; // else: the microphone hears a steady noise instead
    };
    const Case cases[] = {{"nothing played", true}, {"the microphone hears only a fan", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> p = played;
        std::vector<float> mic = hear(played, 0.150, 0);
        const size_t from = 20 * kMicRate, to = 40 * kMicRate;
        for (size_t i = from; i < to; ++i) {
            if (c.silentPlayed)
                mic[i] = 0.0f;
            else
                mic[i] = noise(random);
        }
        if (c.silentPlayed)
            std::fill(p.begin() + long(2 * from), p.begin() + long(2 * to), 0.0f);

        echo::LiveAlignmentSettings s;
        s.sampleRate = kMicRate;
        s.referenceRate = kPlayedRate;
        echo::LiveAlignment live(s);
        // What was found by the time the last stretch that heard our sound is matched.
        std::optional<echo::Alignment> before;
        uint64_t matchesBefore = 0;
        for (size_t k = 0; k < mic.size() / 400; ++k) {
            const double t = double(k) * 0.05;
            live.pushReference(p.data() + k * 800, 800, int64_t(k * 800));
            live.pushMicrophone(mic.data() + k * 400, 400, int64_t(k * 400), 0.2);
            if (t < 23.0) {
                before = live.alignment();
                matchesBefore = live.matches();
            } else if (t < 40.0) {
                ASSERT_TRUE(live.alignment().has_value());
                EXPECT_EQ(live.alignment()->delaySeconds, before->delaySeconds) << t;
                EXPECT_EQ(live.alignment()->driftPpm, before->driftPpm) << t;
                EXPECT_EQ(live.matches(), matchesBefore) << "nothing matches while quiet, at " << t;
            }
        }
        ASSERT_TRUE(before.has_value());
        // Where the line puts the echo at microphone second t.
        auto at = [](const echo::Alignment& a, double t) { return a.delaySeconds + t * a.driftPpm * 1e-6; };
        EXPECT_NEAR(at(*before, 23.0), 0.150, kSample);
        EXPECT_GT(live.matches(), matchesBefore + 4) << "and matches again";
        ASSERT_TRUE(live.alignment().has_value());
        EXPECT_NEAR(at(*live.alignment(), 60.0), 0.150, kSample) << "and the sound back where it was";
    }
}

TEST(LiveAlignment, NothingBeforeTheFirstMatchAndAfterTheStreamRestarts)
{
    const std::vector<float> played = room::makeMainSound(12.0, kPlayedRate, 5);
    const std::vector<float> mic = hear(played, 0.150, 0);
    echo::LiveAlignmentSettings s;
    s.sampleRate = kMicRate;
    s.referenceRate = kPlayedRate;
    echo::LiveAlignment live(s);
    EXPECT_FALSE(live.alignment().has_value());
    for (size_t k = 0; k < mic.size() / 400; ++k) {
        live.pushReference(played.data() + k * 800, 800, int64_t(k * 800));
        live.pushMicrophone(mic.data() + k * 400, 400, int64_t(k * 400), 0.2);
    }
    ASSERT_TRUE(live.alignment().has_value());
    const uint64_t changes = live.changes();
    live.restartReference();
    EXPECT_FALSE(live.alignment().has_value()) << "a new stream lies elsewhere";
    EXPECT_GT(live.changes(), changes);
}

} // namespace
