// SPDX-License-Identifier: MIT
// LISTEN in a room on the test sound server: the output sink's monitor is
// looped back into a sink of its own ("room", 60 ms of loopback latency) whose
// monitor is the microphone, so the microphone hears everything we play,
// later than the output's own latency report says, over the room's own quiet
// floor. START at balance 0.5 with LISTEN for 60 s makes no take; a tone then played into the room (from a file,
// by paplay) makes exactly one take, holding that tone.
#include "app/DesktopServices.h"
#include "media/HXMM.h"
#include "platform/ProcessExit.h"
#include "platform/qt/AudioMixer.h"
#include "StoreFiles.h"
#include "recorder/RecordStore.h"
#include "room/Room.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include "ToneMeasure.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kToneHz = 1000.0;

class StateLog : public HXMMDelegate {
public:
    void recordingStateChangeToRecording(bool) override {}
    void playingRecordPlaybackStateChangedToPlaying(bool) override {}
    void playingNoisesStateChangedToPlaying(bool) override {}
    void listeningStateChangeToListening(bool v) override { listening = v; }
    void listeningTakeStateChangedToWriting(bool v) override
    {
        writing = v;
        if (v)
            ++takesStarted;
    }
    void inputStatusChanged(const std::string& m) override { status = m; }
    bool listening = false;
    bool writing = false;
    int takesStarted = 0;
    std::string status;
};


// pactl's answer (a loaded module's index, say), or "" when it failed.
std::string pactl(const std::string& args)
{
    QProcess p;
    p.start("sh", {"-c", QString::fromStdString("pactl " + args)});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    std::string out = p.readAllStandardOutput().toStdString();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? std::string("ok") : out;
}

using testsupport::storeFiles;

std::vector<short> readTake(const fs::path& path, int* rate)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    *rate = info.samplerate;
    std::vector<short> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, frames.data(), info.frames);
    sf_close(f);
    if (info.channels != 2)
        return {};
    return frames;
}

// The loudest second of freq in a take (8 kHz stereo), as tonePower measures it.
double loudestSecond(const std::vector<short>& take, double freq)
{
    double best = 0;
    for (size_t at = 0; at + 8000 <= take.size() / 2; at += 400)
        best = std::max(best, testsupport::tonePower(take, freq, at, at + 8000));
    return best;
}

// Mono samples as a 16-bit WAV file at 44100 Hz, for paplay to play into the room.
bool writeSound(const fs::path& path, const std::vector<float>& x)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const bool ok = sf_writef_float(f, x.data(), sf_count_t(x.size())) == sf_count_t(x.size());
    sf_close(f);
    return ok;
}

// A tone of seconds at amplitude a.
bool writeTone(const fs::path& path, double seconds, double a)
{
    std::vector<float> x(size_t(seconds * 44100));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(a * std::sin(2 * M_PI * kToneHz * double(i) / 44100.0));
    return writeSound(path, x);
}

// The room's own floor (a quiet bedroom heard through a microphone and its
// preamplifier), as the simulated rooms have it: seconds of noise falling
// with frequency, RMS at dBFS.
bool writeRoomFloor(const fs::path& path, double seconds, double dBFS)
{
    room::RoomSettings r;
    r.rate = 44100;
    r.floorDb = dBFS;
    return writeSound(path, room::Room(r).floor(size_t(seconds * 44100)));
}

class ListenerRoomIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("NOISEBED_TEST_SOUND_SERVER_CTL"))
            GTEST_SKIP() << "needs tools/with-test-sound-server.sh";
        // The room: what the output sink plays, 60 ms later, is what the microphone hears.
        roomSink = pactl("load-module module-null-sink sink_name=room rate=44100 channels=2");
        ASSERT_FALSE(roomSink.empty());
        loopback =
            pactl("load-module module-loopback source=noisebed_null.monitor sink=room latency_msec=60 adjust_time=0");
        ASSERT_FALSE(loopback.empty());
        ASSERT_FALSE(pactl("set-default-source room.monitor").empty());
        HXMM::resetShared();
        services = std::make_unique<DesktopServices>();
        for (const std::string& name : storeFiles())
            fs::remove(fs::path(RecordStore::documentsDirectory()) / name);
        HXMM::get()->setDelegate(&log);
    }
    void TearDown() override
    {
        if (services) {
            HXMM::get()->stopAll();
            HXMM::resetShared();
            services.reset();
        }
        if (!loopback.empty())
            pactl("unload-module " + loopback);
        if (!roomSink.empty())
            pactl("unload-module " + roomSink);
        pactl("set-default-source noisebed_sine");
        if (roomFloor.state() != QProcess::NotRunning) {
            roomFloor.kill();
            roomFloor.waitForFinished(5000);
        }
    }
    std::unique_ptr<DesktopServices> services;
    StateLog log;
    std::string roomSink;
    std::string loopback;
    QProcess roomFloor; // the room's own noise, played into it for the whole test
};

// The room keeps one clock: speaker and microphone on one sound card, as on
// most desktops. module-loopback by default retunes its resampler every few
// seconds to hold its latency, a room whose size changes by tens of
// microseconds at each step, which no canceller learns in time (the drift
// between two clocks is held in the unit tier's simulated rooms, where it is
// steady). The room also hears its own quiet floor, as every microphone does:
// without one, the detector's floor falls to the best the canceller ever
// leaves, and any louder moment of the residual counts as a sound. The tone's
// take ends 4 s after the tone unless our sound's residual keeps it open a
// little longer; it is waited for up to a minute.
TEST_F(ListenerRoomIntegrationTest, OurSoundInTheRoomMakesNoTakeAToneMakesOne)
{
    HXMM* mm = HXMM::get();
    platform::qt::AudioMixer* mixer = platform::qt::AudioMixer::existing();
    ASSERT_NE(mixer, nullptr);
    const fs::path floorFile = fs::path(std::getenv("NOISEBED_TEST_SOUND_SERVER_DIR")) / "room-floor.wav";
    ASSERT_TRUE(writeRoomFloor(floorFile, 150.0, -62.0));
    roomFloor.start("paplay", {"--device=room", QString::fromStdString(floorFile.string())});
    ASSERT_TRUE(roomFloor.waitForStarted(5000));
    mm->setVolumesRelation(0.5f);
    mm->start();
    ASSERT_TRUE(waitUntil([&] { return mixer->framesWritten() > 44100; }, 5000)) << "our sound plays";
    mm->startListening();
    ASSERT_TRUE(waitUntil([&] { return mm->isListening(); }, 3000)) << log.status;

    // 60 s of our sound in the room, counted in frames the output took.
    const long long from = mixer->framesWritten();
    const long long minute = from + 60LL * 44100;
    waitUntil([&] { return mixer->framesWritten() >= minute || log.takesStarted > 0; }, 90000);
    ASSERT_GE(mixer->framesWritten(), minute) << "the output kept playing for a minute";
    EXPECT_EQ(log.takesStarted, 0) << "our own sound makes no take";
    EXPECT_TRUE(storeFiles().empty());
    EXPECT_TRUE(mm->isPlaying());
    EXPECT_TRUE(mm->isListening());

    // A tone played into the room while our sound goes on.
    const fs::path tone = fs::path(std::getenv("NOISEBED_TEST_SOUND_SERVER_DIR")) / "room-tone.wav";
    ASSERT_TRUE(writeTone(tone, 1.5, 0.3));
    QProcess paplay;
    paplay.start("paplay", {"--device=room", QString::fromStdString(tone.string())});
    ASSERT_TRUE(paplay.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return paplay.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(paplay.exitCode(), 0) << paplay.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return log.takesStarted > 0 && !log.writing && !storeFiles().empty(); }, 60000))
        << "the tone makes a take";
    mm->stopListening();
    mm->stop();

    const std::vector<std::string> names = storeFiles();
    ASSERT_EQ(names.size(), 1u) << "exactly one take";
    EXPECT_EQ(log.takesStarted, 1);
    int rate = 0;
    const std::vector<short> take = readTake(HXMM::fileInDocs(names[0]), &rate);
    ASSERT_FALSE(take.empty()) << names[0];
    EXPECT_EQ(rate, 8000);
    // 0.3 in the file gives about 0.02 as tonePower measures a full second of it.
    const double held = loudestSecond(take, kToneHz);
    EXPECT_GT(held, 2e-3) << "the take holds the tone";
    EXPECT_GT(held, 100 * loudestSecond(take, 1.37 * kToneHz)) << "and mostly the tone";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
