// SPDX-License-Identifier: MIT
// Faults of the sound output, on the test sound server with the desktop's
// services and the media manager as the window drives it: the server killed and
// started again on the same socket while the main sound plays. Nothing crashes;
// while the output is gone the state the main screen shows is "not playing" with
// one status line; within 2 s of the server's return the main sound plays again
// by itself (samples and noise), the state says so and the line is gone; STOP
// then stops.
#include "app/DesktopServices.h"
#include "media/HXMM.h"
#include "noise/NoiseGenerator.h"
#include "platform/ProcessExit.h"
#include "platform/qt/AudioMixer.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// What the main screen is told: the main sound's state and the status line.
class ScreenState : public HXMMDelegate {
public:
    void recordingStateChangeToRecording(bool) override {}
    void playingRecordPlaybackStateChangedToPlaying(bool) override {}
    void playingNoisesStateChangedToPlaying(bool v) override { playing = v; }
    void outputStatusChanged(const std::string& m) override { status = m; }
    bool playing = false;
    std::string status;
};


bool serverCtl(const char* what)
{
    const char* ctl = std::getenv("NOISEBED_TEST_SOUND_SERVER_CTL");
    return ctl && std::system((std::string(ctl) + " " + what + " >/dev/null 2>&1").c_str()) == 0;
}

class OutputRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("NOISEBED_TEST_SOUND_SERVER_CTL"))
            GTEST_SKIP() << "not run under tools/with-test-sound-server.sh";
        HXMM::resetShared();
        services = std::make_unique<DesktopServices>();
        HXMM::get()->setDelegate(&screen);
        mixer = platform::qt::AudioMixer::existing();
        ASSERT_NE(mixer, nullptr);
    }
    void TearDown() override
    {
        serverCtl("start");
        if (services) {
            HXMM::get()->stopAll();
            HXMM::resetShared();
            services.reset();
        }
    }
    // The main sound really plays: the sample player, the noise stream and the
    // output, with frames going out (a fresh test server's idle null sink can
    // take up to two seconds before it asks for any).
    bool reallyPlays()
    {
        HXMM* mm = HXMM::get();
        if (!mm->isPlaying() || !mm->noiseGenerator()->isPlaying() || !mixer->outputPlaying())
            return false;
        const long long before = mixer->framesWritten();
        return waitUntil([&] { return mixer->framesWritten() > before; }, 3000);
    }

    std::unique_ptr<DesktopServices> services;
    ScreenState screen;
    platform::qt::AudioMixer* mixer = nullptr;
};

TEST_F(OutputRecoveryTest, TheServerDiesAndComesBackWhileTheMainSoundPlays)
{
    HXMM* mm = HXMM::get();
    mm->start();
    ASSERT_TRUE(waitUntil([&] { return mixer->outputPlaying(); }, 5000));
    ASSERT_TRUE(screen.playing);
    ASSERT_TRUE(reallyPlays());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(serverCtl("stop"));
        // Gone: the screen says so, START's lamp is off, the toggle would start.
        ASSERT_TRUE(waitUntil([&] { return !screen.playing && !screen.status.empty(); }, 2000)) << screen.status;
        EXPECT_EQ(screen.status, "No sound output: the sound server cannot be reached");
        EXPECT_FALSE(mm->isPlaying());
        EXPECT_FALSE(mm->noiseGenerator()->isPlaying());
        // It stays true while the server is away.
        waitUntil([] { return false; }, 600);
        EXPECT_FALSE(screen.playing);
        EXPECT_FALSE(screen.status.empty());

        ASSERT_TRUE(serverCtl("start"));
        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(waitUntil([&] { return screen.playing && screen.status.empty(); }, 4000)) << screen.status;
        const qint64 ms = back.elapsed();
        std::printf("main sound back %lld ms after the server's return\n", static_cast<long long>(ms));
        EXPECT_LE(ms, 2000);
        EXPECT_TRUE(reallyPlays());
    }

    // STOP stops.
    ASSERT_TRUE(mm->isPlaying());
    mm->stop();
    EXPECT_FALSE(screen.playing);
    EXPECT_FALSE(mm->noiseGenerator()->isPlaying());
}

TEST_F(OutputRecoveryTest, StartWhileTheServerIsAwayLightsNothingAndPlaysOnceItIsBack)
{
    ASSERT_TRUE(serverCtl("stop"));
    ASSERT_TRUE(waitUntil([&] { return !screen.status.empty(); }, 2000));
    HXMM* mm = HXMM::get();
    mm->start();
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(screen.playing);
    EXPECT_FALSE(mm->isPlaying());
    EXPECT_FALSE(screen.status.empty());

    ASSERT_TRUE(serverCtl("start"));
    ASSERT_TRUE(waitUntil([&] { return screen.playing && screen.status.empty(); }, 4000)) << screen.status;
    EXPECT_TRUE(reallyPlays());
    mm->stop();
    EXPECT_FALSE(screen.playing);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
