// SPDX-License-Identifier: MIT
// The whole audio side on the test sound server, with no screen: the media
// manager on the desktop backends, heard through the null sink's monitor.
#include "app/DesktopServices.h"
#include "media/HXMM.h"
#include "noise/NoiseGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include "platform/ProcessExit.h"

namespace {

class StateLog : public HXMMDelegate {
public:
    void recordingStateChangeToRecording(bool v) override { events.push_back(std::string("rec:") + (v ? "1" : "0")); }
    void playingRecordPlaybackStateChangedToPlaying(bool v) override { events.push_back(std::string("play:") + (v ? "1" : "0")); }
    void playingNoisesStateChangedToPlaying(bool v) override { events.push_back(std::string("noises:") + (v ? "1" : "0")); }
    std::vector<std::string> events;
};

// Runs the event loop for a while, so queued audio reports are delivered.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The RMS of what reaches the null sink during ms milliseconds after start()
// runs. The recorder is running (its first bytes of silence came in) before
// start() is called, and its output is read as it comes.
double monitorLevel(const std::function<void()>& start, int ms)
{
    QProcess parec;
    parec.start("parec", {"--device=noisebed_null.monitor", "--format=float32le", "--channels=1", "--rate=44100",
                          "--latency-msec=20", "--raw"});
    if (!parec.waitForStarted(3000))
        return -1;
    QElapsedTimer waited;
    waited.start();
    while (parec.bytesAvailable() == 0 && waited.elapsed() < 3000)
        parec.waitForReadyRead(100);
    parec.readAll();

    start();
    QByteArray bytes;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        pump(20);
        bytes += parec.readAll();
    }
    parec.terminate();
    if (!parec.waitForFinished(3000))
        parec.kill();
    const auto* f = reinterpret_cast<const float*>(bytes.constData());
    const qsizetype n = bytes.size() / 4;
    // Skip the first 200 ms: the sound takes a moment to reach the monitor.
    const qsizetype skip = std::min<qsizetype>(n, 8820);
    double e = 0;
    for (qsizetype i = skip; i < n; ++i)
        e += double(f[i]) * f[i];
    return n > skip ? std::sqrt(e / double(n - skip)) : 0;
}

class MediaIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HXRandMusicPlayer::resetSamplesPathsForTests();
        HXMM::resetShared();
        platformBackends = std::make_unique<DesktopServices>();
        HXMM::get()->setDelegate(&log);
    }
    void TearDown() override
    {
        HXMM::get()->stopAll();
        HXMM::resetShared();
        platformBackends.reset();
    }
    std::unique_ptr<DesktopServices> platformBackends;
    StateLog log;
};

TEST_F(MediaIntegrationTest, NoiseAndSamplesBothReachTheSink)
{
    HXMM* mm = HXMM::get();
    ASSERT_FALSE(HXRandMusicPlayer::getSamplesPaths().empty()) << "the samples folder is found";

    // Noise alone (samples silent): white or pink at gain 0.33.
    mm->setVolumesRelation(-1.0f);
    const double noise = monitorLevel([mm] { mm->start(); }, 1200);
    EXPECT_TRUE(mm->isPlaying());
    EXPECT_TRUE(mm->noiseGenerator()->isPlaying());
    mm->stop();
    EXPECT_GT(noise, 0.08);
    EXPECT_LT(noise, 0.3);

    // Samples alone (noise silent).
    pump(300);
    mm->setVolumesRelation(1.0f);
    const double samples = monitorLevel([mm] { mm->start(); }, 1200);
    mm->stop();
    EXPECT_GT(samples, 0.003);
    EXPECT_EQ(log.events.front(), "noises:1");
    EXPECT_EQ(log.events.back(), "noises:0");
}

TEST_F(MediaIntegrationTest, RecordWhilePlayingThenPlayBackSelectAndDelete)
{
    HXMM* mm = HXMM::get();
    mm->start();
    mm->startRecording();
    ASSERT_TRUE(mm->isRecording());
    EXPECT_TRUE(mm->isPlaying());
    pump(1500);
    mm->stopRecording();
    pump(300);
    EXPECT_FALSE(mm->isRecording());
    ASSERT_TRUE(mm->isAnyRecorded());
    const std::string take = mm->recorderEngine()->currentFilename();
    const std::string path = HXMM::fileInDocs(take);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 44u + 8000u * 4u); // more than a second of audio

    log.events.clear();
    mm->startPlayback();
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], "noises:0"); // the main sound stops first
    EXPECT_FALSE(mm->noiseGenerator()->isPlaying());
    EXPECT_TRUE(mm->isPlayingPlayback());
    // The take plays to its end and says so.
    for (int i = 0; i < 60 && mm->isPlayingPlayback(); ++i)
        pump(100);
    EXPECT_FALSE(mm->isPlayingPlayback());
    EXPECT_EQ(log.events.back(), "play:0");

    mm->trySelectingRecord(take);
    EXPECT_TRUE(mm->isAnyRecorded());
    mm->deleteRecord(take);
    EXPECT_FALSE(mm->isAnyRecorded());
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
