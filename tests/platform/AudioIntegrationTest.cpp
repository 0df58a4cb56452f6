// SPDX-License-Identifier: MIT
// The desktop's players and recorder against the test sound server: the sine
// source is the microphone, the null sink the speaker, and its monitor lets
// the tests hear what was played.
#include "TestAudio.h"
#include "mix/MixListener.h"
#include "platform/AudioQueue.h"
#include "platform/Log.h"
#include "platform/qt/AudioMixer.h"
#include "platform/qt/PulseCapture.h"
#include "platform/qt/QtAudioPlayer.h"
#include "platform/qt/QtAudioPlayerFactory.h"
#include "platform/qt/QtAudioRecorder.h"
#include "platform/qt/QtAudioRecorderFactory.h"
#include "platform/sndfile/SoundFileDecoder.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace platform::qt;
using namespace platform::sndfile;

using namespace testaudio;

namespace {

// Runs the event loop until pred holds or ms pass; returns pred().

void spin(int ms)
{
    waitUntil([] { return false; }, ms);
}

struct PlayerProbe : platform::AudioPlayerDelegate {
    std::vector<std::string> events;
    std::function<void()> onFinish;
    void audioPlayerDidFinishPlaying(platform::AudioPlayer*, bool ok) override
    {
        events.push_back(ok ? "finish:1" : "finish:0");
        if (onFinish)
            onFinish();
    }
    void audioPlayerDecodeErrorDidOccur(platform::AudioPlayer*, const platform::Error&) override
    {
        events.push_back("decode-error");
    }
    void audioPlayerBeginInterruption(platform::AudioPlayer*) override { events.push_back("begin-interruption"); }
    void audioPlayerEndInterruption(platform::AudioPlayer*) override { events.push_back("end-interruption"); }
};

struct RecorderProbe : platform::AudioRecorderDelegate {
    std::vector<std::string> events;
    void audioRecorderDidFinishRecording(platform::AudioRecorder*, bool ok) override
    {
        events.push_back(ok ? "finish:1" : "finish:0");
    }
    void audioRecorderEncodeErrorDidOccur(platform::AudioRecorder*, const platform::Error&) override
    {
        events.push_back("encode-error");
    }
    void audioRecorderFileDidVanish(platform::AudioRecorder*, const platform::Error& error) override
    {
        events.push_back("vanished: " + error.localizedDescription);
    }
};

platform::RecordSettings recordSettings()
{
    platform::RecordSettings s;
    s.formatID = platform::kAudioFormatLinearPCM;
    s.sampleRate = 8000;
    s.numberOfChannels = 2;
    s.linearPCMBitDepth = 16;
    return s;
}

// What a strict reader demands of a recording: a plain PCM RIFF WAVE whose
// chunk sizes agree with each other and stay within the file.
void expectStrictRecording(const std::string& path, long long maxUnaccountedBytes)
{
    const WavLayout l = readLayout(path);
    ASSERT_TRUE(l.riffWave) << path;
    EXPECT_EQ(l.formatTag, 1);
    EXPECT_EQ(l.channels, 2);
    EXPECT_EQ(l.rate, 8000);
    EXPECT_EQ(l.bits, 16);
    EXPECT_EQ(l.blockAlign, 4);
    ASSERT_GT(l.dataStart, 0);
    EXPECT_EQ(l.dataSize % 4, 0u);
    EXPECT_EQ(static_cast<long long>(l.riffSize), l.dataStart + l.dataSize - 8);
    EXPECT_LE(l.dataStart + l.dataSize, l.fileSize);
    EXPECT_LE(l.fileSize - (l.dataStart + l.dataSize), maxUnaccountedBytes);

    Audio audio;
    ASSERT_TRUE(readWav(path, &audio));
    EXPECT_EQ(audio.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(audio.frames(), static_cast<long long>(l.dataSize / 4));
}

class PlatformAudio : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QtAudioPlayerFactory players;
    QtAudioRecorderFactory recorders;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

TEST_F(PlatformAudio, RecordsTheMicrophoneAndPlaysTheTakeBackToItsEnd)
{
    const std::string file = path("record_2015_03_07_14_05_09.wav");
    platform::Error error;
    auto recorder = recorders.createRecorder(platform::Url::fileURLWithPath(file), recordSettings(), &error);
    ASSERT_TRUE(recorder) << error.localizedDescription;
    RecorderProbe rprobe;
    recorder->setDelegate(&rprobe);
    ASSERT_TRUE(recorder->prepareToRecord());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(file)));
    ASSERT_TRUE(recorder->record());
    EXPECT_TRUE(recorder->isRecording());
    spin(2000);
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(waitUntil([&] { return !rprobe.events.empty(); }, 3000));
    EXPECT_EQ(rprobe.events, std::vector<std::string> { "finish:1" });

    expectStrictRecording(file, 0);
    Audio audio;
    ASSERT_TRUE(readWav(file, &audio));
    // The test server's sine source delivers in blocks of about two seconds,
    // so a two-second take holds one or two of them.
    EXPECT_GT(audio.frames(), 8000 * 3 / 2);
    EXPECT_LT(audio.frames(), 8000 * 9 / 2);
    // The source's 440 Hz tone, on both channels.
    for (int c = 0; c < 2; ++c) {
        const auto x = channel(audio.samples, 2, c, 800);
        const double seconds = static_cast<double>(x.size()) / 8000;
        EXPECT_NEAR(static_cast<double>(zeroCrossings(x)) / seconds, 880, 40) << "channel " << c;
        EXPECT_GT(goertzel(x, 8000, 440), 50 * goertzel(x, 8000, 1000)) << "channel " << c;
        EXPECT_GT(rms(x), 0.05);
    }

    auto player = players.createPlayer(platform::Url::fileURLWithPath(file), &error);
    ASSERT_TRUE(player) << error.localizedDescription;
    PlayerProbe pprobe;
    player->setDelegate(&pprobe);
    player->setVolume(1.0f);
    EXPECT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return !pprobe.events.empty(); }, 6000));
    EXPECT_EQ(pprobe.events, std::vector<std::string> { "finish:1" });
    EXPECT_FALSE(player->isPlaying());
    // It played in real time, not all at once.
    EXPECT_GT(clock.elapsed(), static_cast<qint64>(audio.frames() * 1000 / 8000) - 400);
}

TEST_F(PlatformAudio, BackToBackSamplesFollowWithoutAGap)
{
    // Two tones that start and stop at full level, the second at another rate
    // so it goes through the resampler.
    const std::string a = path("a.wav"), b = path("b.wav");
    writeToneWav(a, 44100, 2, 0.25, 1000, { 0.5f });
    writeToneWav(b, 22050, 1, 0.25, 1000, { 0.5f });

    QProcess parec;
    QByteArray heard;
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, [&] { heard += parec.readAllStandardOutput(); });
    parec.start("parec", { "--device=noisebed_null.monitor", "--format=s16le", "--rate=44100", "--channels=1",
                           "--raw", "--latency-msec=20" });
    ASSERT_TRUE(parec.waitForStarted(3000));
    ASSERT_TRUE(waitUntil([&] { return heard.size() > 2 * 44100; }, 5000)) << "the monitor gave nothing";

    platform::Error error;
    auto first = players.createPlayer(platform::Url::fileURLWithPath(a), &error);
    ASSERT_TRUE(first) << error.localizedDescription;
    std::unique_ptr<platform::AudioPlayer> second;
    PlayerProbe probeA, probeB;
    // As the sample chain does: the next sample is opened and started inside the end report.
    probeA.onFinish = [&] {
        second = players.createPlayer(platform::Url::fileURLWithPath(b), &error);
        if (second) {
            second->setDelegate(&probeB);
            second->play();
        }
    };
    first->setDelegate(&probeA);
    // What the monitor gave before this moment may still hold an earlier test's sound.
    const qsizetype startByte = heard.size() & ~qsizetype(1);
    ASSERT_TRUE(first->play());
    ASSERT_TRUE(waitUntil([&] { return !probeB.events.empty(); }, 5000));
    EXPECT_EQ(probeA.events, std::vector<std::string> { "finish:1" });
    EXPECT_EQ(probeB.events, std::vector<std::string> { "finish:1" });
    spin(500);
    parec.terminate();
    if (!parec.waitForFinished(2000))
        parec.kill();
    parec.waitForFinished(2000);
    heard += parec.readAllStandardOutput();

    std::vector<int16_t> s(static_cast<size_t>(heard.size() - startByte) / 2);
    for (size_t i = 0; i < s.size(); ++i) {
        const qsizetype at = startByte + qsizetype(2 * i);
        s[i] = static_cast<int16_t>(uint8_t(heard[at]) | uint8_t(heard[at + 1]) << 8);
    }
    const int threshold = 2000; // a 0.5 sine at 1 kHz never stays under this for more than a sample
    long firstLoud = -1, lastLoud = -1;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) > threshold) {
            if (firstLoud < 0)
                firstLoud = static_cast<long>(i);
            lastLoud = static_cast<long>(i);
        }
    ASSERT_GE(firstLoud, 0) << "nothing was heard";
    long longestQuiet = 0, run = 0;
    for (long i = firstLoud; i <= lastLoud; ++i) {
        run = std::abs(int(s[static_cast<size_t>(i)])) > threshold ? 0 : run + 1;
        longestQuiet = std::max(longestQuiet, run);
    }
    const double heardSeconds = static_cast<double>(lastLoud - firstLoud) / 44100;
    const double gapMs = static_cast<double>(longestQuiet) * 1000.0 / 44100;
    std::printf("back-to-back gap: %.2f ms (longest quiet run %ld samples at 44100 Hz; both tones heard over %.3f s)\n",
                gapMs, longestQuiet, heardSeconds);
    EXPECT_GT(heardSeconds, 0.48);
    EXPECT_LT(gapMs, 60.0);
}

TEST_F(PlatformAudio, StopSilencesThePlayerAndItsEndReport)
{
    const std::string a = path("short.wav");
    // Longer than what the server holds ahead, so the stop comes before the
    // whole sound has been handed over.
    writeToneWav(a, 44100, 2, 1.0, 440, { 0.3f });
    platform::Error error;
    auto player = players.createPlayer(platform::Url::fileURLWithPath(a), &error);
    ASSERT_TRUE(player) << error.localizedDescription;
    PlayerProbe probe;
    player->setDelegate(&probe);
    ASSERT_TRUE(player->play());
    spin(50);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    spin(600);
    EXPECT_TRUE(probe.events.empty());

    // Played again, it runs from the start to its end.
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(waitUntil([&] { return !probe.events.empty(); }, 3000));
    EXPECT_EQ(probe.events, std::vector<std::string> { "finish:1" });
}

TEST_F(PlatformAudio, AKilledRecordingLeavesAFileAStrictReaderOpens)
{
    const std::string file = path("killed.wav");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { "--record-child", QString::fromStdString(file) });
    ASSERT_TRUE(child.waitForStarted(3000));
    ASSERT_TRUE(child.waitForReadyRead(5000));
    ASSERT_TRUE(child.readAllStandardOutput().contains("recording")) << child.readAllStandardError().toStdString();
    // The test server's sine source hands its audio over in blocks of about two
    // seconds, so wait for the first of them to reach the file (bounded), then
    // kill at whatever moment that is.
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(2000);
    while (QFileInfo(QString::fromStdString(file)).size() < 44 + 8000 * 4 && clock.elapsed() < 8000)
        QThread::msleep(20);
    child.kill(); // SIGKILL: nothing of the recorder runs after this
    ASSERT_TRUE(child.waitForFinished(3000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Whatever the moment of the kill, at most one write is missing from the header.
    expectStrictRecording(file, 8000 * 4);
    Audio audio;
    ASSERT_TRUE(readWav(file, &audio));
    EXPECT_GE(audio.frames(), 8000);
    std::printf("killed mid-take: %.2f s readable\n", static_cast<double>(audio.frames()) / 8000);
}

TEST_F(PlatformAudio, AFileSizeLimitEndsTheTakeWithAnEncodeErrorAndAValidFile)
{
    const std::string file = path("limited.wav");
    const long long limit = 20000;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                { "--record-limit", QString::fromStdString(file), QString::number(limit) });
    ASSERT_TRUE(child.waitForFinished(15000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("encode-error: ")) << out.toStdString();
    EXPECT_TRUE(out.contains("recording: 0")) << out.toStdString();

    expectStrictRecording(file, 0);
    const WavLayout l = readLayout(file);
    EXPECT_LE(l.fileSize, limit);
    EXPECT_GT(l.dataSize, 0u);
}

TEST_F(PlatformAudio, BadFilesGiveAnErrorOrADecodeErrorNeverACrash)
{
    const std::string good = path("good.wav");
    writeToneWav(good, 8000, 2, 1.0, 440, { 0.5f });
    const std::string goodBytes = readFile(good);
    const WavLayout l = readLayout(good);

    struct Case {
        const char* name;
        std::optional<std::string> bytes; // nothing: no such file
        bool opens;                       // false: createPlayer gives an error
    };
    const Case cases[] = {
        { "empty.wav", std::string(), false },
        { "short-header.wav", goodBytes.substr(0, 20), false },
        { "notes.wav", std::string("Shopping list: milk, bread.\n"), false },
        { "noise.wav", std::string(4000, '\x5a'), false },
        { "missing.wav", std::nullopt, false },
        // The header promises a second; a tenth is there. What is there plays.
        { "cut-data.wav", goodBytes.substr(0, static_cast<size_t>(l.dataStart) + 3200), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        if (c.bytes)
            writeFile(file, *c.bytes);
        platform::Error error;
        auto player = players.createPlayer(platform::Url::fileURLWithPath(file), &error);
        if (!c.opens) {
            EXPECT_FALSE(player);
            EXPECT_NE(error.localizedDescription.find(c.name), std::string::npos) << error.localizedDescription;
            continue;
        }
        ASSERT_TRUE(player) << error.localizedDescription;
        PlayerProbe probe;
        player->setDelegate(&probe);
        ASSERT_TRUE(player->play());
        ASSERT_TRUE(waitUntil([&] { return !probe.events.empty(); }, 3000));
        EXPECT_TRUE(probe.events.front() == "finish:1" || probe.events.front() == "decode-error");
    }

    // A folder named like a recording is no sound either.
    platform::Error error;
    EXPECT_FALSE(players.createPlayer(platform::Url::fileURLWithPath(dir.path().toStdString()), &error));
    EXPECT_FALSE(players.createPlayer(platform::Url(), &error));
}

TEST(QtAudioRecorderFactory, RefusesSettingsOtherThanSixteenBitIntegerPcm)
{
    QTemporaryDir dir;
    QtAudioRecorderFactory factory;
    const platform::Url url = platform::Url::fileURLWithPath(dir.filePath("r.wav").toStdString());
    const std::function<void(platform::RecordSettings&)> changes[] = {
        [](platform::RecordSettings& s) { s.formatID = 0x61616320; },
        [](platform::RecordSettings& s) { s.linearPCMBitDepth = 24; },
        [](platform::RecordSettings& s) { s.linearPCMIsFloat = true; },
        [](platform::RecordSettings& s) { s.linearPCMIsBigEndian = true; },
        [](platform::RecordSettings& s) { s.numberOfChannels = 0; },
        [](platform::RecordSettings& s) { s.sampleRate = 0; },
    };
    for (const auto& change : changes) {
        platform::RecordSettings s = recordSettings();
        change(s);
        platform::Error error;
        EXPECT_FALSE(factory.createRecorder(url, s, &error));
        EXPECT_FALSE(error.localizedDescription.empty());
    }
    platform::Error error;
    EXPECT_FALSE(factory.createRecorder(
        platform::Url::fileURLWithPath(dir.filePath("no/such/folder/r.wav").toStdString()), recordSettings(), &error));
    EXPECT_NE(error.localizedDescription.find("r.wav"), std::string::npos);
    EXPECT_TRUE(factory.createRecorder(url, recordSettings(), &error));
}

} // namespace

namespace {

// Runs pactl against the test server; returns its output.
QString pactl(const QStringList& args)
{
    QProcess p;
    p.start("pactl", args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The sink our one stream plays on, by name, from the server's own lists.
QString sinkOfOurStream()
{
    const QString inputs = pactl({ "list", "sink-inputs", "short" });
    const QString sinks = pactl({ "list", "sinks", "short" });
    for (const QString& line : inputs.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f.size() < 2)
            continue;
        for (const QString& sink : sinks.split('\n', Qt::SkipEmptyParts)) {
            const QStringList g = sink.split('\t');
            if (g.size() >= 2 && g[0] == f[1])
                return g[1];
        }
    }
    return {};
}

TEST_F(PlatformAudio, TheSoundFollowsTheOutputsAsTheyComeAndGo)
{
    // A second speaker becomes the default, and is unplugged mid-play, then
    // plugged in again (put back the way it was afterwards, whatever happens here).
    QString module = pactl({ "load-module", "module-null-sink", "sink_name=noisebed_spare" }).trimmed();
    ASSERT_FALSE(module.isEmpty());
    struct Restore {
        QString* module;
        ~Restore()
        {
            pactl({ "unload-module", *module });
            pactl({ "set-default-sink", "noisebed_null" });
        }
    } restore { &module };
    pactl({ "set-default-sink", "noisebed_spare" });

    const std::string a = path("long.wav");
    writeToneWav(a, 44100, 2, 6.0, 440, { 0.3f });
    platform::Error error;
    auto player = players.createPlayer(platform::Url::fileURLWithPath(a), &error);
    ASSERT_TRUE(player) << error.localizedDescription;
    PlayerProbe probe;
    player->setDelegate(&probe);
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(waitUntil([] { return sinkOfOurStream() == "noisebed_spare"; }, 3000)) << sinkOfOurStream().toStdString();

    // Unplugged: the server moves the stream to the output that is left, and the
    // player plays on without a break to report.
    pactl({ "unload-module", module });
    ASSERT_TRUE(waitUntil([] { return sinkOfOurStream() == "noisebed_null"; }, 3000)) << sinkOfOurStream().toStdString();
    spin(300);
    EXPECT_TRUE(player->isPlaying());

    // Plugged in again and chosen: the stream goes back to it.
    module = pactl({ "load-module", "module-null-sink", "sink_name=noisebed_spare" }).trimmed();
    pactl({ "set-default-sink", "noisebed_spare" });
    ASSERT_TRUE(waitUntil([] { return sinkOfOurStream() == "noisebed_spare"; }, 3000)) << sinkOfOurStream().toStdString();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(probe.events.empty());
    player->stop();
}

// The reference tap on the real output: every block handed to the server is
// heard, in order and without gaps, with the server's own latency report; after
// leaving, nothing more.
TEST_F(PlatformAudio, TheTapHearsEveryBlockTheServerGetsWithItsLatency)
{
    struct Tap : mix::MixListener {
        std::vector<int64_t> positions;
        std::vector<size_t> counts;
        std::vector<long long> latencies;
        float peak = 0.0f;
        bool wrongShape = false;
        void mixed(const float* frames, size_t count, int channels, int rate, int64_t position,
                   std::chrono::microseconds latency) override
        {
            wrongShape = wrongShape || channels != 2 || rate != 44100;
            positions.push_back(position);
            counts.push_back(count);
            latencies.push_back(latency.count());
            for (size_t i = 0; i < count * 2; ++i)
                peak = std::max(peak, std::fabs(frames[i]));
        }
    } tap;
    AudioMixer* mixer = AudioMixer::instance();
    ASSERT_TRUE(mixer);
    mixer->addListener(&tap);

    const std::string a = path("tone.wav");
    writeToneWav(a, 44100, 2, 3.0, 440, { 0.3f });
    platform::Error error;
    auto player = players.createPlayer(platform::Url::fileURLWithPath(a), &error);
    ASSERT_TRUE(player) << error.localizedDescription;
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(waitUntil([&] { return tap.positions.size() >= 12; }, 5000)) << tap.positions.size();
    mixer->removeListener(&tap);
    const size_t heard = tap.positions.size();
    spin(200);
    player->stop();

    EXPECT_EQ(tap.positions.size(), heard);
    EXPECT_FALSE(tap.wrongShape);
    EXPECT_NEAR(tap.peak, 0.3f, 0.02f);
    for (size_t i = 1; i < tap.positions.size(); ++i)
        EXPECT_EQ(tap.positions[i], tap.positions[i - 1] + static_cast<int64_t>(tap.counts[i - 1])) << i;
    // The server has reported its latency by then: somewhere under a second.
    const long long last = tap.latencies.back();
    EXPECT_GE(last, 0);
    EXPECT_LT(last, 1000000);
}

// ---- the capture: its thread, its hand-offs, the files it fills ----------------------------

struct CaptureProbe : PulseCaptureListener {
    std::vector<std::string> events; // "lost: why", "returned", "gap: n"
    long long frames = 0;
    long long gapFrames = 0;
    long long framesBeforeFirstGap = -1;
    std::function<void()> onFrames;
    void captureFrames(const int16_t*, size_t count) override
    {
        frames += static_cast<long long>(count);
        if (onFrames)
            onFrames();
    }
    void captureLost(const std::string& why) override { events.push_back("lost: " + why); }
    void captureReturned() override { events.push_back("returned"); }
    void captureGap(size_t count) override
    {
        if (framesBeforeFirstGap < 0)
            framesBeforeFirstGap = frames;
        gapFrames += static_cast<long long>(count);
        events.push_back("gap");
    }
};

// The test server, stopped (SIGSTOP) as a hung server is, and let go again whatever happens.
class FrozenServer {
public:
    FrozenServer()
    {
        const char* dir = std::getenv("NOISEBED_TEST_SOUND_SERVER_DIR");
        if (!dir)
            return;
        std::ifstream(std::string(dir) + "/pid") >> pid_;
        if (pid_ > 0)
            ::kill(pid_, SIGSTOP);
    }
    ~FrozenServer() { thaw(); }
    bool frozen() const { return pid_ > 0; }
    void thaw()
    {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }

private:
    pid_t pid_ = 0;
};

// Waits for cond without running the event loop: the main thread is held up meanwhile.
bool holdMainThreadUntil(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(PulseCaptureTest, AHungServerHoldsNeitherStartNorStopAndIsToldAsALoss)
{
    CaptureProbe probe;
    PulseCapture capture(8000, 2, &probe);
    FrozenServer server;
    if (!server.frozen())
        GTEST_SKIP() << "needs tools/with-test-sound-server.sh";
    QElapsedTimer clock;
    clock.start();
    std::string reason;
    EXPECT_TRUE(capture.start(&reason)) << "no answer yet is no failure yet: " << reason;
    const qint64 startMs = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return !probe.events.empty(); }, 4000));
    EXPECT_EQ(probe.events.front(), "lost: the sound server does not answer");
    server.thaw();
    ASSERT_TRUE(waitUntil([&] { return probe.frames > 0; }, 5000)) << "the capture goes on once it answers";
    EXPECT_EQ(probe.events.back(), "returned");

    // Hung mid-capture: stop leaves the read to the thread.
    FrozenServer again;
    clock.restart();
    capture.stop();
    const qint64 stopMs = clock.elapsed();
    std::printf("with the server hung: start() took %lld ms, stop() %lld ms\n", static_cast<long long>(startMs),
                static_cast<long long>(stopMs));
    // Bounded at a tenth of a second each; the margin is for a loaded machine.
    EXPECT_LT(startMs, 1000);
    EXPECT_LT(stopMs, 1000);
}

TEST(PulseCaptureTest, AListenerThatStopsTheCaptureMidHandOverEndsTheHandOverSafely)
{
    if (!std::getenv("NOISEBED_TEST_SOUND_SERVER_DIR"))
        GTEST_SKIP() << "needs tools/with-test-sound-server.sh";
    CaptureProbe probe;
    PulseCapture capture(8000, 2, &probe);
    std::string reason;
    ASSERT_TRUE(capture.start(&reason)) << reason;
    ASSERT_TRUE(holdMainThreadUntil([&] { return capture.hasFrames(); }, 5000));
    // As a write refused at STOP REC does: the capture is stopped from inside the hand-over,
    // and its thread ends and lets go of the state (the ring) before the hand-over goes on.
    probe.onFrames = [&] {
        capture.stop();
        holdMainThreadUntil([] { return PulseCapture::captureThreads() == 0; }, 3000);
    };
    capture.drain();
    EXPECT_FALSE(capture.isStarted());
    EXPECT_GT(probe.frames, 0);
}

TEST(PulseCaptureTest, FramesTheMainThreadMissedAreToldWhereTheyAreMissing)
{
    if (!std::getenv("NOISEBED_TEST_SOUND_SERVER_DIR"))
        GTEST_SKIP() << "needs tools/with-test-sound-server.sh";
    PulseCapture::setRingSeconds(0.5);
    struct Restore {
        ~Restore() { PulseCapture::setRingSeconds(8.0); }
    } restore;
    CaptureProbe probe;
    PulseCapture capture(8000, 2, &probe);
    std::string reason;
    ASSERT_TRUE(capture.start(&reason)) << reason;
    ASSERT_TRUE(waitUntil([&] { return probe.frames > 0; }, 5000));
    // The main thread is held up past the ring.
    ASSERT_TRUE(holdMainThreadUntil([&] { return capture.overruns() >= 4000; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return probe.gapFrames > 0 && !capture.hasFrames(); }, 5000));
    capture.drain();
    EXPECT_EQ(probe.gapFrames, capture.overruns()) << "every frame missed is told";
    EXPECT_GT(probe.framesBeforeFirstGap, 0) << "after the frames that came before it";
    capture.stop();
}

TEST_F(PlatformAudio, ATakenNameGivesTheTakeTheNextNameAndOnlyItsOwnFileIsEverRemoved)
{
    const std::string file = path("record_2015_03_07_14_05_09.wav");
    writeFile(file, "theirs");
    platform::Error error;
    auto recorder = recorders.createRecorder(platform::Url::fileURLWithPath(file), recordSettings(), &error);
    ASSERT_TRUE(recorder) << error.localizedDescription;
    ASSERT_TRUE(recorder->prepareToRecord()) << recorder->failure().localizedDescription;
    EXPECT_EQ(recorder->fileName(), "record_2015_03_07_14_05_09_2.wav");
    recorder->stop();
    // Someone else's file comes to stand under the take's name: removing the take leaves it.
    const std::string second = path("record_2015_03_07_14_05_09_2.wav");
    ASSERT_EQ(std::rename(second.c_str(), path("moved.wav").c_str()), 0);
    writeFile(second, "also theirs");
    EXPECT_TRUE(recorder->deleteRecording());
    EXPECT_EQ(readFile(file), "theirs");
    EXPECT_EQ(readFile(second), "also theirs");

    // A prepared take that is dropped removes its own file only.
    auto third = recorders.createRecorder(platform::Url::fileURLWithPath(file), recordSettings(), &error);
    ASSERT_TRUE(third && third->prepareToRecord());
    EXPECT_EQ(third->fileName(), "record_2015_03_07_14_05_09_3.wav");
    EXPECT_TRUE(third->deleteRecording());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("record_2015_03_07_14_05_09_3.wav"))));
    EXPECT_EQ(readFile(file), "theirs");
}

TEST_F(PlatformAudio, ATakeWhoseFileOrFolderVanishesEndsAndSaysSo)
{
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "the folder removed" : "the file removed");
        const std::string folder = path(wholeFolder ? "store" : ".");
        QDir().mkpath(QString::fromStdString(folder));
        const std::string file = folder + "/take.wav";
        platform::Error error;
        auto recorder = recorders.createRecorder(platform::Url::fileURLWithPath(file), recordSettings(), &error);
        ASSERT_TRUE(recorder) << error.localizedDescription;
        RecorderProbe probe;
        recorder->setDelegate(&probe);
        ASSERT_TRUE(recorder->record()) << recorder->failure().localizedDescription;
        ASSERT_TRUE(waitUntil([&] { return recorder->framesRecorded() > 0; }, 5000));
        if (wholeFolder)
            QDir(QString::fromStdString(folder)).removeRecursively();
        else
            std::remove(file.c_str());
        ASSERT_TRUE(waitUntil([&] { return !probe.events.empty(); }, 5000)) << "told at the next write";
        EXPECT_EQ(probe.events, std::vector<std::string> {"vanished: The recording \"take.wav\" was removed while it was recorded."});
        EXPECT_FALSE(recorder->isRecording());
    }
}

TEST_F(PlatformAudio, FramesLostWhileTheMainThreadStalledBecomeSilenceOfTheSameLength)
{
    PulseCapture::setRingSeconds(0.5);
    struct Restore {
        ~Restore() { PulseCapture::setRingSeconds(8.0); }
    } restore;
    std::vector<std::string> lines;
    platform::LogSink previous = platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    const std::string file = path("stalled.wav");
    platform::Error error;
    auto recorder = recorders.createRecorder(platform::Url::fileURLWithPath(file), recordSettings(), &error);
    ASSERT_TRUE(recorder) << error.localizedDescription;
    ASSERT_TRUE(recorder->record()) << recorder->failure().localizedDescription;
    ASSERT_TRUE(waitUntil([&] { return recorder->framesRecorded() > 0; }, 5000));
    // The main thread is held up for 2 s: a second and a half more than the ring holds.
    holdMainThreadUntil([] { return false; }, 2000);
    waitUntil([&] { return !lines.empty(); }, 3000);
    recorder->stop();
    platform::setLogSink(previous);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("of the microphone were lost"), std::string::npos) << lines.front();
    Audio audio;
    ASSERT_TRUE(readWav(file, &audio));
    // The sine never rests: the longest run of exact zeros is the silence put in.
    long longest = 0, run = 0;
    for (size_t i = 0; i < audio.samples.size(); i += 2) {
        run = audio.samples[i] == 0 && audio.samples[i + 1] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::printf("a 2 s stall with a 0.5 s ring: %.2f s of silence put in\n", double(longest) / 8000);
    EXPECT_GT(longest, 8000) << "over a second of silence";
}

} // namespace
