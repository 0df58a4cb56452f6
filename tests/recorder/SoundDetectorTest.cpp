// SPDX-License-Identifier: MIT
// The sound detector on signals made here: bursts of several shapes over steady
// noise give exactly their takes (pre-roll and hang within 100 ms), steady or
// slowly rising noise gives none or one, takes at the edges of the input are cut
// by them, a long sound is cut into takes that join frame for frame, and every
// take holds exactly the input's frames. Each case runs with several buffer
// sizes, since the microphone hands over whatever it has.
#include "recorder/SoundDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AllocationCounter.h"

namespace {

constexpr int kRate = 8000;
constexpr double kTolerance = 0.1; // seconds
// Tests over many minutes run at a lower rate: the rules are in seconds, whatever the rate.
constexpr int kLongRate = 2000;

SoundDetectorSettings longSettings()
{
    SoundDetectorSettings settings;
    settings.sampleRate = kLongRate;
    return settings;
}

// A stereo 16-bit signal built up of steady noise and bursts, as float first.
class Signal {
public:
    explicit Signal(double seconds, int rate = kRate) : rate_(rate), x_(size_t(std::llround(seconds * rate)), 0.0f) {}

    // White noise of the given RMS level in dBFS over [from, to) seconds, gain(t) shaping it.
    Signal& noise(double db, double from = 0, double to = 1e9,
                  const std::function<double(double)>& gain = [](double) { return 1.0; })
    {
        const double rms = std::pow(10.0, db / 20.0);
        const double a = rms * std::sqrt(3.0); // uniform in [-a, a]
        forRange(from, to, [&](size_t i, double t) { x_[i] += float(a * gain(t) * uniform()); });
        return *this;
    }
    // A sine of the given RMS level in dBFS over [from, to) seconds, gain(t) shaping it.
    Signal& tone(double db, double freq, double from, double to,
                 const std::function<double(double)>& gain = [](double) { return 1.0; })
    {
        const double amp = std::pow(10.0, db / 20.0) * std::sqrt(2.0);
        forRange(from, to, [&](size_t i, double t) {
            x_[i] += float(amp * gain(t - from) * std::sin(2 * M_PI * freq * t));
        });
        return *this;
    }
    std::vector<int16_t> frames() const
    {
        std::vector<int16_t> out(x_.size() * 2);
        for (size_t i = 0; i < x_.size(); ++i) {
            const auto s = int16_t(std::clamp(std::lround(x_[i] * 32767.0), -32768L, 32767L));
            out[2 * i] = s;
            out[2 * i + 1] = s;
        }
        return out;
    }
    double seconds() const { return double(x_.size()) / rate_; }

private:
    template <typename F>
    void forRange(double from, double to, F f)
    {
        const auto a = size_t(std::max(0.0, from) * rate_);
        const auto b = std::min(x_.size(), size_t(std::max(0.0, std::min(to, seconds())) * rate_));
        for (size_t i = a; i < b; ++i)
            f(i, double(i) / rate_);
    }
    double uniform()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return double(state_ >> 11) / double(1ULL << 53) * 2.0 - 1.0;
    }
    int rate_;
    std::vector<float> x_;
    uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

struct Take {
    double start = 0;
    double end = 0;
};

// Keeps every take and its frames, and checks they arrive in order and exactly once.
class Collector : public SoundDetectorDelegate {
public:
    void detectorTakeBegan(int64_t startFrame, bool continued) override
    {
        EXPECT_FALSE(open) << "a take begins while another runs";
        EXPECT_GE(startFrame, nextFree) << "takes overlap";
        open = true;
        takes.push_back(DetectedTake {startFrame, 0, 0, false, continued});
        audio.emplace_back();
    }
    void detectorTakeFrames(const int16_t* frames, size_t count) override
    {
        EXPECT_TRUE(open);
        audio.back().insert(audio.back().end(), frames, frames + 2 * count);
    }
    void detectorTakeEnded(const DetectedTake& take) override
    {
        EXPECT_TRUE(open);
        open = false;
        EXPECT_EQ(take.startFrame, takes.back().startFrame);
        EXPECT_EQ(size_t(take.frames) * 2, audio.back().size());
        EXPECT_GT(take.frames, 0);
        takes.back() = take;
        nextFree = take.startFrame + take.frames;
    }
    std::vector<Take> seconds(int rate = kRate) const
    {
        std::vector<Take> out;
        for (const auto& t : takes)
            out.push_back({double(t.startFrame) / rate, double(t.startFrame + t.frames) / rate});
        return out;
    }

    bool open = false;
    int64_t nextFree = 0;
    std::vector<DetectedTake> takes;
    std::vector<std::vector<int16_t>> audio;
};

void run(SoundDetector& detector, const std::vector<int16_t>& frames, size_t chunk)
{
    for (size_t at = 0; at < frames.size() / 2; at += chunk)
        detector.process(frames.data() + 2 * at, std::min(chunk, frames.size() / 2 - at));
    detector.finish();
}

std::string describe(const std::vector<Take>& takes)
{
    std::string s;
    for (const auto& t : takes)
        s += "[" + std::to_string(t.start) + ", " + std::to_string(t.end) + "] ";
    return s.empty() ? "none" : s;
}

// Each take's frames are the input's frames at its place.
void expectInputFrames(const Collector& c, const std::vector<int16_t>& input)
{
    for (size_t k = 0; k < c.takes.size(); ++k) {
        const auto& t = c.takes[k];
        ASSERT_EQ(c.audio[k].size(), size_t(t.frames) * 2);
        EXPECT_TRUE(std::equal(c.audio[k].begin(), c.audio[k].end(), input.begin() + 2 * t.startFrame))
            << "take " << k << " does not hold the input's frames";
    }
}

struct Case {
    const char* name;
    std::function<Signal()> make;
    std::vector<Take> expected; // seconds; end past the input means "the input's end"
};

double decayEnd(double start, double burstDb, double noiseDb, double tau)
{
    // Where an exponentially decaying noise burst's power falls to 12 dB above the noise.
    const double ratio = std::pow(10.0, (burstDb - noiseDb) / 10.0) / (std::pow(10.0, 1.2) - 1.0);
    return start + tau / 2.0 * std::log(ratio);
}

std::vector<Case> cases()
{
    const auto onOff = [](double on, double period) {
        return [on, period](double t) { return std::fmod(t, period) < on ? 1.0 : 0.0; };
    };
    return {
        {"NoiseBurst", [] { return Signal(30).noise(-50).noise(-30, 10, 11); }, {{8, 15}}},
        {"ToneBurstOverLoudNoise", [] { return Signal(40).noise(-25).tone(-8, 440, 20, 23); }, {{18, 27}}},
        {"QuietRoom", [] { return Signal(30).noise(-85).tone(-65, 150, 12, 12.5); }, {{10, 16.5}}},
        {"DecayingKnock",
         [] { return Signal(30).noise(-60).noise(-20, 10, 14, [](double t) { return std::exp(-(t - 10) / 0.25); }); },
         {{8, decayEnd(10, -20, -60, 0.25) + 4}}},
        {"SnoresCloserThanTheHangAreOneTake",
         [=] { return Signal(40).noise(-45).noise(-30, 9, 22.5, onOff(1.2, 3.0)); }, {{7, 22.2 + 4}}},
        {"SoundsFartherApartAreTwoTakes",
         [] { return Signal(40).noise(-45).noise(-30, 5, 6).noise(-30, 20, 21.5); }, {{3, 10}, {18, 25.5}}},
        {"ClickShorterThan200msIsNoEvent", [] { return Signal(20).noise(-50).noise(-20, 10, 10.08); }, {}},
        {"BurstAtTheStartKeepsWhatThereIs", [] { return Signal(20).noise(-50).noise(-25, 0.5, 2); }, {{0, 6}}},
        {"BurstPastTheEndEndsWithTheInput", [] { return Signal(20).noise(-50).noise(-25, 17, 30); }, {{15, 20}}},
        {"RiseAndFallWithinTheHangAddToTheTake",
         [] { return Signal(30).noise(-50).noise(-30, 10, 11).noise(-30, 13, 13.5); }, {{8, 17.5}}},
    };
}

class SoundDetectorCases : public ::testing::TestWithParam<Case> {};

TEST_P(SoundDetectorCases, GivesExactlyTheExpectedTakes)
{
    const Case& c = GetParam();
    const Signal signal = c.make();
    const std::vector<int16_t> input = signal.frames();
    for (size_t chunk : {size_t(1) + 800 * 3, size_t(333), size_t(4096)}) {
        SCOPED_TRACE("buffers of " + std::to_string(chunk) + " frames");
        Collector collector;
        SoundDetector detector(SoundDetectorSettings {}, &collector);
        run(detector, input, chunk);
        const auto got = collector.seconds();
        ASSERT_EQ(got.size(), c.expected.size()) << describe(got);
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].start, c.expected[k].start, kTolerance) << describe(got);
            EXPECT_NEAR(got[k].end, std::min(c.expected[k].end, signal.seconds()), kTolerance) << describe(got);
        }
        expectInputFrames(collector, input);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SoundDetectorCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundDetector, SteadyNoiseAtAnyLevelGivesNoTake)
{
    for (double db : {-200.0, -90.0, -60.0, -40.0, -20.0, -6.0}) {
        SCOPED_TRACE("noise at " + std::to_string(db) + " dBFS");
        Collector collector;
        SoundDetector detector(longSettings(), &collector);
        run(detector, Signal(120, kLongRate).noise(db).frames(), 4096);
        EXPECT_TRUE(collector.takes.empty()) << describe(collector.seconds());
    }
    // A steady tone, say a fan's hum, is no event either.
    Collector collector;
    SoundDetector detector(longSettings(), &collector);
    run(detector, Signal(120, kLongRate).noise(-70).tone(-30, 100, 0, 120).frames(), 4096);
    EXPECT_TRUE(collector.takes.empty()) << describe(collector.seconds());
}

TEST(SoundDetector, AFloorThatRisesAndStaysGivesAtMostOneTake)
{
    struct Rise {
        double seconds; // how long the rise from -70 to -30 dBFS takes
    };
    for (Rise rise : {Rise {0.0}, Rise {20.0}, Rise {120.0}, Rise {600.0}}) {
        SCOPED_TRACE("rise over " + std::to_string(rise.seconds) + " s");
        const double from = 60;
        Signal signal(from + rise.seconds + 300, kLongRate);
        signal.noise(-70, 0, 1e9, [&](double t) {
            const double f = rise.seconds > 0 ? std::clamp((t - from) / rise.seconds, 0.0, 1.0) : (t < from ? 0 : 1);
            return std::pow(10.0, 40.0 * f / 20.0);
        });
        Collector collector;
        SoundDetector detector(longSettings(), &collector);
        run(detector, signal.frames(), 4096);
        EXPECT_LE(collector.takes.size(), 1u) << describe(collector.seconds(kLongRate));
        if (rise.seconds >= 600) {
            EXPECT_TRUE(collector.takes.empty()) << "so slow a rise is no event at all";
        }
    }
}

TEST(SoundDetector, ALongSoundIsCutIntoTakesThatJoinFrameForFrame)
{
    // Two seconds on, one off: never steady enough to become the floor.
    const Signal signal = Signal(1500, kLongRate).noise(-50).noise(-25, 60, 1460, [](double t) {
        return std::fmod(t, 3.0) < 2.0 ? 1.0 : 0.0;
    });
    const std::vector<int16_t> input = signal.frames();
    const SoundDetectorSettings settings = longSettings();
    Collector collector;
    SoundDetector detector(settings, &collector);
    run(detector, input, 1000);

    ASSERT_EQ(collector.takes.size(), 3u) << describe(collector.seconds(kLongRate));
    const int64_t max = int64_t(settings.maxTakeSeconds * kLongRate);
    EXPECT_EQ(collector.takes[0].frames, max);
    EXPECT_TRUE(collector.takes[0].continues);
    EXPECT_FALSE(collector.takes[0].continued);
    EXPECT_EQ(collector.takes[1].startFrame, collector.takes[0].startFrame + max);
    EXPECT_EQ(collector.takes[1].frames, max);
    EXPECT_TRUE(collector.takes[1].continued);
    EXPECT_TRUE(collector.takes[1].continues);
    EXPECT_EQ(collector.takes[2].startFrame, collector.takes[1].startFrame + max);
    EXPECT_TRUE(collector.takes[2].continued);
    EXPECT_FALSE(collector.takes[2].continues);
    EXPECT_NEAR(double(collector.takes[0].startFrame) / kLongRate, 58, kTolerance);
    EXPECT_NEAR(double(collector.takes[2].startFrame + collector.takes[2].frames) / kLongRate, 1460 + 4, kTolerance);
    expectInputFrames(collector, input);
}

TEST(SoundDetector, ThresholdIsSettable)
{
    // A sound about 8.6 dB above the floor: an event at a 6 dB threshold, none at the default.
    const std::vector<int16_t> input = Signal(30).noise(-50).noise(-42, 10, 12).frames();
    for (double threshold : {6.0, 12.0}) {
        SoundDetectorSettings settings;
        settings.thresholdDb = threshold;
        Collector collector;
        SoundDetector detector(settings, &collector);
        run(detector, input, 4096);
        EXPECT_EQ(collector.takes.size(), threshold < 9 ? 1u : 0u) << "threshold " << threshold;
    }
}

TEST(SoundDetector, PeakIsTheLoudestSampleOfTheTake)
{
    Signal signal(20);
    signal.noise(-50).tone(-9.03, 300, 8, 9); // amplitude 0.5
    Collector collector;
    SoundDetector detector(SoundDetectorSettings {}, &collector);
    run(detector, signal.frames(), 4096);
    ASSERT_EQ(collector.takes.size(), 1u);
    EXPECT_NEAR(collector.takes[0].peak, 16384, 200);
}

class CountingDelegate : public SoundDetectorDelegate {
public:
    void detectorTakeBegan(int64_t, bool) override { ++began; }
    void detectorTakeFrames(const int16_t*, size_t count) override { frames += long(count); }
    void detectorTakeEnded(const DetectedTake&) override { ++ended; }
    int began = 0;
    int ended = 0;
    long frames = 0;
};

TEST(SoundDetector, MakesNoAllocationPerBuffer)
{
    const std::vector<int16_t> input = Signal(60).noise(-50).noise(-20, 10, 15).noise(-20, 40, 42).frames();
    CountingDelegate delegate;
    SoundDetector detector(SoundDetectorSettings {}, &delegate);
    AllocationCounter counter;
    for (size_t at = 0; at < input.size() / 2; at += 800)
        detector.process(input.data() + 2 * at, std::min<size_t>(800, input.size() / 2 - at));
    detector.finish();
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(delegate.began, 2);
    EXPECT_EQ(delegate.ended, 2);
}

} // namespace

// A bed whose energy lies almost all below 20 Hz - gusts of a draught, a lorry
// passing, the microphone handled - swinging by 30 dB over a quiet room makes
// no take; a low snore at 120 Hz over the same bed still does, and so does the
// door's thud at 90 Hz. Without the high-pass the swings alone make takes.
TEST(SoundDetector, InfrasonicSwingsMakeNoTakeAudibleLowSoundsDo)
{
    const auto gusts = [](double t) { return std::pow(10.0, -1.5 * (0.5 + 0.5 * std::sin(2 * M_PI * t / 13.0))); };
    const auto bed = [&] {
        Signal s(90);
        s.noise(-70);
        s.tone(-12, 4.0, 0, 90, gusts).tone(-16, 9.0, 0, 90, gusts).tone(-20, 15.0, 0, 90, gusts);
        return s;
    };
    struct Row {
        const char* name;
        Signal signal;
        double highPassHz;
        std::vector<Take> expected;
    };
    std::vector<Row> rows;
    rows.push_back({"bed alone", bed(), 50.0, {}});
    rows.push_back({"bed and a snore", bed().tone(-50, 120, 40, 41.5), 50.0, {{38, 45.5}}});
    rows.push_back({"bed and a thud", bed().tone(-48, 90, 60, 60.4), 50.0, {{58, 64.4}}});
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        SoundDetectorSettings settings;
        settings.highPassHz = row.highPassHz;
        Collector c;
        SoundDetector detector(settings, &c);
        const auto frames = row.signal.frames();
        run(detector, frames, 800);
        const auto got = c.seconds();
        ASSERT_EQ(got.size(), row.expected.size()) << describe(got);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].start, row.expected[i].start, kTolerance) << describe(got);
            EXPECT_NEAR(got[i].end, row.expected[i].end, kTolerance) << describe(got);
        }
        expectInputFrames(c, frames);
    }
    // The same bed measured unfiltered swings into takes: the filter is what keeps it quiet.
    SoundDetectorSettings unfiltered;
    unfiltered.highPassHz = 0;
    Collector c;
    SoundDetector detector(unfiltered, &c);
    run(detector, bed().frames(), 800);
    EXPECT_GT(c.takes.size(), 0u);
}
