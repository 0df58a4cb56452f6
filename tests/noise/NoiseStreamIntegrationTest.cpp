// SPDX-License-Identifier: MIT
// The noise stream on a real sound server: the generator plays through the Qt
// audio queue into the test server's null sink, whose monitor is recorded with
// parec, and what arrives is checked to be noise of the colour and level asked for.
#include "noise/NoiseGenerator.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/ScopedServices.h"
#include "platform/qt/QtAudioQueueService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#include "platform/ProcessExit.h"

using namespace platform::qt;

namespace {

// Every random draw at the largest colour-change limit while it lives: a generator
// made meanwhile keeps its first colour for 34 buffers (about 3.2 s), longer than
// any run here, so the colour asked for is the colour heard.
struct LongestFirstColour {
    LongestFirstColour() : previous(platform::setRandomSource([] { return 0x1FFFFu; })) {}
    ~LongestFirstColour() { platform::setRandomSource(std::move(previous)); }
    platform::RandomSource previous;
};

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Stats {
    size_t samples = 0;
    double rms = 0;
    double lag1 = 0;        // normalised autocorrelation at lag 1
    double zeroFraction = 0; // samples exactly 0 in the analysed stretch
    float peak = 0;
};

// The stretch between the first and the last audible sample, trimmed by a tenth at
// each end so the stream's start and stop do not count.
Stats analyse(const std::vector<float>& x)
{
    Stats s;
    size_t first = 0, last = x.size();
    while (first < x.size() && std::fabs(x[first]) < 1e-4f)
        ++first;
    while (last > first && std::fabs(x[last - 1]) < 1e-4f)
        --last;
    if (last <= first)
        return s;
    const size_t trim = (last - first) / 10;
    first += trim;
    last -= trim;
    double sum2 = 0, lag = 0;
    size_t zeros = 0;
    for (size_t i = first; i < last; ++i) {
        sum2 += double(x[i]) * x[i];
        if (i + 1 < last)
            lag += double(x[i]) * x[i + 1];
        zeros += x[i] == 0.0f;
        s.peak = std::max(s.peak, std::fabs(x[i]));
    }
    s.samples = last - first;
    s.rms = std::sqrt(sum2 / double(s.samples));
    s.lag1 = sum2 > 0 ? lag / sum2 : 0;
    s.zeroFraction = double(zeros) / double(s.samples);
    return s;
}

class NoiseStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Services s = platform::services();
        s.audioQueue = &service_;
        scope_.emplace(s);
    }
    void TearDown() override { scope_.reset(); }

    // Records the null sink's monitor while the generator plays for about a second.
    std::vector<float> record(NoiseGenerator& g)
    {
        QProcess parec;
        parec.start("parec", {"-d", "noisebed_null.monitor", "--format=float32le", "--channels=1", "--rate=44100",
                              "--latency-msec=20"});
        if (!parec.waitForStarted(3000))
            return {};
        // Recording runs once the monitor is silent: what the server still
        // held of the previous case has played out (a stop does not take back
        // what was handed over), so a hole between the two is not counted.
        QElapsedTimer waited;
        waited.start();
        size_t silentRun = 0;
        while (silentRun < 4410 && waited.elapsed() < 3000) {
            parec.waitForReadyRead(100);
            const QByteArray chunk = parec.readAll();
            for (qsizetype i = 0; i + 4 <= chunk.size(); i += 4) {
                float v = 0;
                std::memcpy(&v, chunk.constData() + i, 4);
                silentRun = std::fabs(v) < 1e-4f ? silentRun + 1 : 0;
            }
        }
        QByteArray bytes;

        g.startAudio();
        QElapsedTimer playing;
        playing.start();
        while (playing.elapsed() < 1200) {
            runEventLoopFor(20);
            bytes += parec.readAll();
        }
        g.stopAudio();
        runEventLoopFor(100);
        bytes += parec.readAll();
        parec.terminate();
        if (!parec.waitForFinished(3000)) {
            parec.kill();
            parec.waitForFinished(3000);
        }
        std::vector<float> samples(static_cast<size_t>(bytes.size()) / 4);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
        return samples;
    }

    platform::qt::QtAudioQueueService service_;
    std::optional<platform::ScopedServices> scope_;
    LongestFirstColour colour_;
};

TEST_F(NoiseStreamTest, PlaysNoiseOfTheColourAndLevelAsked)
{
    struct Case {
        const char* name;
        int type;
        double volume;
        double rms;      // expected level
        double lag1Min;  // white is uncorrelated, pink strongly correlated from sample to sample
        double lag1Max;
    };
    // White at gain g is uniform in -g..g: rms g / sqrt(3). Pink sums six uniform values
    // of 2^29 each, scaled by 2^-30: rms g / sqrt(2).
    const Case cases[] = {
        {"white", 1, 1.0, 0.33 / std::sqrt(3.0), -0.1, 0.1},
        {"pink", 2, 1.0, 0.33 / std::sqrt(2.0), 0.4, 0.95},
        {"white, half volume", 1, 0.5, 0.165 / std::sqrt(3.0), -0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseGenerator g;
        g.setVolume(c.volume);
        g.setType(c.type);
        const std::vector<float> samples = record(g);
        EXPECT_FALSE(g.isPlaying());
        const Stats s = analyse(samples);
        std::printf("%s: %zu samples analysed, rms %.4f (expected %.4f), lag-1 correlation %.3f, peak %.3f, zeros %.4f\n",
                    c.name, s.samples, s.rms, c.rms, s.lag1, double(s.peak), s.zeroFraction);
        // About a second reached the server (the trimmed stretch of 1.2 s).
        ASSERT_GT(s.samples, 30000u) << "recorded " << samples.size() << " samples";
        EXPECT_NEAR(s.rms, c.rms, c.rms * 0.1);
        EXPECT_GT(s.lag1, c.lag1Min);
        EXPECT_LT(s.lag1, c.lag1Max);
        EXPECT_LE(s.peak, float(c.volume * 0.33 * 3.0) + 0.01f);
        // No holes: a starved stream puts silence in every time it waits for a
        // refill. A single late refill on a busy machine (one buffer, 2% of the
        // stretch) is the machine's doing; more is the stream's.
        EXPECT_LT(s.zeroFraction, 0.03);
    }
}

TEST_F(NoiseStreamTest, StopsAtOnceAndStartsAgain)
{
    NoiseGenerator g;
    g.setVolume(1.0);
    g.setType(1);
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
    for (int round = 0; round < 3; ++round) {
        g.startAudio();
        EXPECT_TRUE(g.isPlaying());
        const uint32_t before = g.framesSinceColourChange();
        // Buffers come back and are refilled while it plays (a test server's idle
        // null sink may take up to two seconds to start consuming).
        QElapsedTimer waited;
        waited.start();
        while (g.framesSinceColourChange() == before && waited.elapsed() < 4000)
            runEventLoopFor(20);
        EXPECT_GT(g.framesSinceColourChange(), before);
        g.stopAudio();
        EXPECT_FALSE(g.isPlaying());
        // Hand-backs already queued for the disposed queue must not reach the generator.
        const uint32_t atStop = g.framesSinceColourChange();
        runEventLoopFor(100);
        EXPECT_EQ(g.framesSinceColourChange(), atStop);
    }
    // Disposing a queue twice, or using it after, is refused rather than crashing.
    platform::AudioStreamBasicDescription format;
    format.mSampleRate = 44100.0;
    format.mFormatID = platform::kAudioFormatLinearPCM;
    format.mFormatFlags = platform::kAudioFormatFlagIsFloat;
    format.mBytesPerPacket = format.mBytesPerFrame = 4;
    format.mFramesPerPacket = format.mChannelsPerFrame = 1;
    format.mBitsPerChannel = 32;
    platform::AudioQueueRef queue = nullptr;
    ASSERT_EQ(service_.newOutput(format, [](void*, platform::AudioQueueRef, platform::AudioQueueBufferRef) {}, nullptr,
                                 &queue),
              0);
    EXPECT_EQ(service_.dispose(queue, true), 0);
    EXPECT_NE(service_.dispose(queue, true), 0);
    platform::setLogSink(std::move(previous));
    EXPECT_TRUE(lines.empty()) << lines.front();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
