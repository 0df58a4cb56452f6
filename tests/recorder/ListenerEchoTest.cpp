// SPDX-License-Identifier: MIT
// The night listener with our own sound playing: the output's blocks offered
// as the mix offers them, the microphone hearing them through a simulated
// room 60 ms after the output's reported latency. A minute of our sound alone
// leaves fewer takes than the raw microphone would make; a tone played into
// the room meanwhile is held by exactly one take. With nothing played the
// microphone goes to the detector untouched and no canceller runs.
// The output's tap in the service set reaches the listener only while its
// session is on.
#include "recorder/HXListener.h"
#include "recorder/SoundDetector.h"

#include "FakePlatform.h"
#include "ToneMeasure.h"
#include "WaitForThread.h"
#include "room/MainSound.h"
#include "room/Room.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class Takes : public HXListenerDelegate {
public:
    void listeningStateChangedToListening(bool) override {}
    void listeningTakeStateChangedToWriting(bool) override {}
    void listeningTookTake(const std::string& name) override { names.push_back(name); }
    void listeningStatusChanged(const std::string&) override {}
    std::vector<std::string> names;
};

constexpr int kPlayedRate = 16000;
constexpr double kLatency = 0.040; // what the output reports
constexpr double kAir = 0.020;     // and what it does not know: the room's own delay

struct Scene {
    std::vector<float> played;  // at kPlayedRate
    std::vector<int16_t> mic;   // 8 kHz stereo
};

Scene makeScene(double seconds, bool play, double toneAt, bool clip = false)
{
    Scene s;
    s.played = room::makeMainSound(seconds, kPlayedRate, 5);
    if (!play)
        std::fill(s.played.begin(), s.played.end(), 0.0f);
    room::RoomSettings r;
    r.rate = kPlayedRate;
    r.delaySeconds = kLatency + kAir;
    r.softClip = clip;
    // The microphone at 8 kHz, with the tone played into the room.
    std::vector<float> mic = room::resampled(room::Room(r).heard(s.played), kPlayedRate, 8000);
    for (size_t i = size_t(toneAt * 8000); toneAt > 0 && i < size_t((toneAt + 1.0) * 8000); ++i)
        mic[i] += float(0.1 * std::sin(2 * M_PI * 800.0 * double(i) / 8000.0));
    s.mic = room::stereo16(mic);
    return s;
}

std::vector<short> readTake(const std::filesystem::path& path)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr);
    std::vector<short> frames(size_t(info.frames) * 2);
    if (f) {
        sf_readf_short(f, frames.data(), info.frames);
        sf_close(f);
    }
    return frames;
}

// The loudest second of the tone in a take, in dB.
double toneIn(const std::vector<short>& take)
{
    double best = 0;
    for (size_t at = 0; at + 8000 <= take.size() / 2; at += 400)
        best = std::max(best, testsupport::tonePower(take, 800.0, at, at + 8000));
    return 10 * std::log10(std::max(best, 1e-20));
}

// Plays the scene to the listener as live, its clock starting at 1000 s:
// every 50 ms the output hands over a block; the capture of the 50 ms before
// arrives 5 ms later. beforeCapture(seconds into the scene), when given, is
// asked before each capture; false stops the scene there, and is returned.
bool playScene(HXListener& listener, fakes::FakeAudioInput* input, const Scene& scene, double& now,
               const std::function<bool(double)>& beforeCapture = {})
{
    const size_t blocks = scene.mic.size() / 2 / 400;
    for (size_t k = 0; k <= blocks; ++k) {
        now = 1000.0 + 0.05 * double(k);
        if (k < blocks)
            listener.playedBlock(scene.played.data() + k * 800, 800, 1, kPlayedRate, int64_t(k * 800),
                                 std::chrono::microseconds(int64_t(kLatency * 1e6)));
        now += 0.005;
        if (k == 0)
            continue;
        if (beforeCapture && !beforeCapture(0.05 * double(k)))
            return false;
        input->capture(scene.mic.data() + (k - 1) * 800, 400);
    }
    return true;
}

// How many takes the detector makes of the raw microphone.
size_t rawTakes(const std::vector<int16_t>& mic)
{
    struct Count : SoundDetectorDelegate {
        void detectorTakeBegan(int64_t, bool) override {}
        void detectorTakeFrames(const int16_t*, size_t) override {}
        void detectorTakeEnded(const DetectedTake&) override { ++n; }
        size_t n = 0;
    } count;
    SoundDetectorSettings settings;
    SoundDetector detector(settings, &count);
    detector.process(mic.data(), mic.size() / 2);
    detector.finish();
    return count.n;
}

TEST(ListenerEcho, OurSoundMakesNoTakeATonePlayedIntoTheRoomDoes)
{
    struct Case {
        const char* name;
        bool play;
        double toneAt; // 0: none
    };
    const Case cases[] = {
        {"our sound alone", true, 0},
        {"our sound and a tone", true, 30},
        {"a tone, nothing played", false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakePlatform platform;
        Takes takes;
        HXListener listener(&takes);
        double now = 1000.0;
        listener.setClock([&now] { return now; });
        listener.start();
        fakes::FakeAudioInput* input = platform.inputs.last();
        ASSERT_NE(input, nullptr);
        const Scene scene = makeScene(60.0, c.play, c.toneAt);
        playScene(listener, input, scene, now);
        listener.stop();
        if (c.play) {
            EXPECT_GT(listener.cancelledFrames(), 0);
            EXPECT_LT(takes.names.size(), rawTakes(scene.mic)) << "fewer takes of our own sound";
        } else {
            EXPECT_EQ(listener.cancelledFrames(), 0) << "nothing played: the canceller never runs";
            EXPECT_EQ(takes.names.size(), 1u);
        }
        size_t withTone = 0;
        for (const std::string& name : takes.names)
            if (toneIn(readTake(platform.files.docs / name)) > -29.0) // the tone is -26 dB here
                ++withTone;
        EXPECT_EQ(withTone, c.toneAt > 0 ? 1u : 0u);
    }
}

// A small speaker that clips: once LISTEN has heard half a minute of our
// sound it finds the speaker's curve on its own thread, and the canceller,
// its reference shaped by that curve, leaves as little of our sound as in a
// room whose speaker stays linear (through the linear canceller alone the
// clipped sound stays about 10 dB louder).
TEST(ListenerEcho, AClippingSpeakersCurveIsFoundAndItsSoundGoes)
{
    // The mean level the detector measures over the scene's last 50 s, in dBFS.
    struct Levels : HXListenerObserver {
        void listenerSessionBegan() override {}
        void listenerMeasured(float levelDb, float) override
        {
            if (*now > 1100.0) {
                sum += std::pow(10.0, levelDb / 10.0);
                ++n;
            }
        }
        void listenerTookTake(const WrittenTake&, double) override {}
        void listenerSessionEnded() override {}
        double level() const { return 10.0 * std::log10(sum / std::max(n, 1)); }
        const double* now = nullptr;
        double sum = 0;
        int n = 0;
    };
    double linearLevel = 0;
    for (const bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "clipping speaker" : "linear speaker");
        fakes::FakePlatform platform;
        Takes takes;
        HXListener listener(&takes);
        double now = 1000.0;
        Levels levels;
        levels.now = &now;
        listener.setObserver(&levels);
        listener.setClock([&now] { return now; });
        listener.start();
        fakes::FakeAudioInput* input = platform.inputs.last();
        ASSERT_NE(input, nullptr);
        const Scene scene = makeScene(150.0, true, 0, clip);
        bool waited = false;
        // The fit runs on its own thread; the scene waits for it as a night would.
        const bool fitted = playScene(listener, input, scene, now, [&](double t) {
            if (waited || t <= 45.0)
                return true;
            waited = true;
            return waitForThread([&] { return listener.speakerFitReady(); }, 60);
        });
        ASSERT_TRUE(fitted) << "a fit after half a minute of our sound";
        listener.stop();
        const echo::SpeakerCurve curve = listener.speakerCurve();
        if (!clip) {
            EXPECT_TRUE(curve.linear());
            linearLevel = levels.level();
            continue;
        }
        ASSERT_FALSE(curve.linear()) << "the speaker's curve was found";
        EXPECT_GT(curve.drive, 3.0);
        EXPECT_LT(curve.drive, 5.0);
        EXPECT_GT(curve.rollOffHz, 100.0);
        EXPECT_LT(curve.rollOffHz, 220.0);
        EXPECT_LT(levels.level(), linearLevel + 4.0) << "as little of our sound left as with a linear speaker";
    }
}

TEST(ListenerEcho, HearsTheOutputsTapOnlyWhileOn)
{
    fakes::FakePlatform platform;
    Takes takes;
    const Scene scene = makeScene(2.0, true, 0);
    auto play = [&](size_t k) {
        platform.playedTap.play(scene.played.data() + k * 800, 800, 1, kPlayedRate, int64_t(k * 800),
                                std::chrono::microseconds(int64_t(kLatency * 1e6)));
    };
    {
        HXListener listener(&takes);
        double now = 1000.0;
        listener.setClock([&now] { return now; });
        EXPECT_TRUE(platform.playedTap.listeners.empty()) << "not before the session";
        listener.start();
        ASSERT_EQ(platform.playedTap.listeners.size(), 1u);
        fakes::FakeAudioInput* input = platform.inputs.last();
        ASSERT_NE(input, nullptr);
        for (size_t k = 0; k < 30; ++k) {
            now = 1000.0 + 0.05 * double(k);
            play(k);
            now += 0.005;
            if (k > 0)
                input->capture(scene.mic.data() + (k - 1) * 800, 400);
        }
        EXPECT_GT(listener.cancelledFrames(), 0) << "the tap's blocks reach the canceller";
        listener.stop();
        EXPECT_TRUE(platform.playedTap.listeners.empty()) << "LISTEN stopped";
        play(30); // heard by nobody

        listener.start();
        EXPECT_EQ(platform.playedTap.listeners.size(), 1u) << "again with the next session";
        listener.start(); // a restart subscribes once
        EXPECT_EQ(platform.playedTap.listeners.size(), 1u);
    }
    EXPECT_TRUE(platform.playedTap.listeners.empty()) << "the listener went";
    play(31);
}

} // namespace
