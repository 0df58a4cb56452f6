// SPDX-License-Identifier: MIT
// The night features with the real executable, on the test sound server and the
// private session bus that tools/with-test-sound-server.sh starts: the desktop
// media controls drive the main sound (and the sink follows), the title follows
// the colour, a second window hands over to the first, and `play` with a sleep
// timer fades to silence and leaves by itself.
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

// The bus name the window takes for the desktop media controls; property() and call() send every
// request to it at kPath, so a test waits on owned(kMpris) before asking it anything.
const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.noisebed");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");


// What the null sink plays, read from its monitor as mono s16 at 44100 Hz.
class SinkMonitor {
public:
    // Starts parec at once, so the samples cover only what the sink played after construction; a
    // SinkMonitor has to exist before the sound it is meant to hear begins.
    SinkMonitor()
    {
        parec_.start(QStringLiteral("parec"), {QStringLiteral("--device=noisebed_null.monitor"),
                                               QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                               QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        parec_.waitForStarted(3000);
    }
    // parec is asked to stop, and killed if it has not ended within 2 s.
    ~SinkMonitor()
    {
        parec_.terminate();
        if (!parec_.waitForFinished(2000))
            parec_.kill();
    }
    // Waits up to 50 ms for output, then appends every whole byte pair that has arrived as one
    // sample divided by 32768, so the s16 range maps to [-1, 1).
    void read()
    {
        parec_.waitForReadyRead(50);
        const QByteArray bytes = parec_.readAllStandardOutput();
        const auto* s = reinterpret_cast<const int16_t*>(bytes.constData());
        for (int i = 0; i + 1 < bytes.size(); i += 2)
            samples_.push_back(s[i / 2] / 32768.0f);
    }
    // RMS of the last ms milliseconds heard (reading what has come so far).
    double recentLevel(int ms)
    {
        read();
        // The window is capped at what has been heard so far: 300 ms asks for 13230 samples, but
        // fewer are used early on, and none gives 0.0 rather than a division by zero.
        const size_t n = std::min(samples_.size(), static_cast<size_t>(44100 * ms / 1000));
        double sum = 0;
        for (size_t i = samples_.size() - n; i < samples_.size(); ++i)
            sum += samples_[i] * samples_[i];
        return n ? std::sqrt(sum / n) : 0.0;
    }
    // The whole recording since construction, as far as the last read() or recentLevel() call took
    // it.
    std::vector<float>& samples() { return samples_; }

private:
    QProcess parec_;
    std::vector<float> samples_;
};

// Every test starts the real executable through launch(); TearDown ends whatever is still running,
// so a test that fails halfway leaves no window behind for the next one.
class NightTest : public ::testing::Test {
protected:
    // The tests talk to the window over the session bus, so without one they are skipped instead
    // of failing.
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under tools/with-test-sound-server.sh)";
    }
    // Each process gets 5 s to end on SIGTERM before it is killed; every launched QProcess is
    // deleted here, whether it was still running or not.
    void TearDown() override
    {
        for (QProcess* p : processes_) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(2000);
            }
            delete p;
        }
    }
    // With noBus, the child's session bus address points at a socket that does not exist, so it
    // cannot connect; its stderr is then kept apart so the test can read it, while otherwise it
    // goes to the test's own stderr.
    QProcess* launch(const QStringList& args, bool noBus = false)
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (noBus)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(noBus ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(NOISEBED_BINARY), args);
        // Running from here on: nothing else here runs the event loop that would tell the QProcess.
        p->waitForStarted(5000);
        // Kept so that TearDown can stop and free it.
        processes_.push_back(p);
        return p;
    }
    // A failed query counts as not owned, so a polling loop just tries again.
    static bool owned(const QString& name)
    {
        const QDBusReply<bool> r = QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
        return r.isValid() && r.value();
    }
    // Properties.Get on the MPRIS object, blocking up to 5 s; an error or empty reply gives an
    // invalid QVariant, which reads as an empty string or false.
    static QVariant property(const QString& interface, const QString& name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kMpris, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << interface << name;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Get's reply carries the value wrapped in a D-Bus variant, which is unwrapped here.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    static QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    // Metadata arrives as a map still in D-Bus form and is streamed into a QVariantMap to get at
    // xesam:title; without a reply the title is empty.
    static QString title()
    {
        const QVariant v = property(kPlayer, QStringLiteral("Metadata"));
        QVariantMap map;
        v.value<QDBusArgument>() >> map;
        return map.value(QStringLiteral("xesam:title")).toString();
    }
    // Calls a method without arguments; an error reply or a 5 s timeout gives false.
    static bool call(const QString& interface, const QString& method)
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(kMpris, kPath, interface, method), QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    std::vector<QProcess*> processes_;
};

TEST_F(NightTest, MediaControlsPlayAndPauseTheWindowAndTheTitleFollowsTheColour)
{
    // No arguments starts the window.
    QProcess* window = launch({});
    ASSERT_TRUE(waitUntil([] { return owned(kMpris); }, 15000, 20)) << "the window never took its bus name";

    EXPECT_EQ(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(), "noisebed");
    EXPECT_TRUE(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("CanRaise")).toBool());
    EXPECT_TRUE(property(kPlayer, QStringLiteral("CanControl")).toBool());
    EXPECT_FALSE(property(kPlayer, QStringLiteral("CanSeek")).toBool());
    // A new window starts paused, on pink noise.
    EXPECT_EQ(status(), "Paused");
    EXPECT_EQ(title(), "Pink noise");

    // Every change is announced: the bus's own monitor shows the signals.
    QProcess monitor;
    // (line by line: gdbus writes through stdio, which holds back output to a pipe)
    monitor.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("gdbus"), QStringLiteral("monitor"), QStringLiteral("--session"),
                                            QStringLiteral("--dest"), kMpris});
    // The monitor must be listening before the first Play, or the signals it causes are missed.
    ASSERT_TRUE(monitor.waitForStarted(3000));
    QByteArray seen;
    // Reads for up to 20 ms, adds the output to everything seen so far and counts what in all of
    // it, so a count only grows.
    auto announced = [&](const char* what) {
        monitor.waitForReadyRead(20);
        seen += monitor.readAllStandardOutput();
        return seen.count(what);
    };
    // announced("") only collects output; the loop ends once gdbus says it has begun monitoring.
    ASSERT_TRUE(waitUntil([&] { announced(""); return seen.contains("Monitoring signals"); }, 5000, 20));

    // Started before Play so the beginning of the sound is heard.
    SinkMonitor sink;
    ASSERT_TRUE(call(kPlayer, QStringLiteral("Play")));
    ASSERT_TRUE(waitUntil([] { return status() == "Playing"; }, 5000, 20));
    // Above 0.02 RMS over the last 300 ms counts as sound at the sink.
    EXPECT_TRUE(waitUntil([&] { return sink.recentLevel(300) > 0.02; }, 5000, 20)) << "nothing reached the sink";

    // The colour switches on its own every few seconds at most: the title follows it.
    std::set<QString> titles;
    // Polls the title for up to 20 s until both colours have been seen.
    EXPECT_TRUE(waitUntil([&] {
        titles.insert(title());
        return titles.count("Pink noise") && titles.count("White noise");
    }, 20000, 20)) << "titles seen: " << titles.size();

    ASSERT_TRUE(call(kPlayer, QStringLiteral("Pause")));
    EXPECT_TRUE(waitUntil([] { return status() == "Paused"; }, 5000, 20));
    // Below 0.001 RMS over 300 ms counts as silence.
    EXPECT_TRUE(waitUntil([&] { return sink.recentLevel(300) < 0.001; }, 5000, 20)) << "the sink still plays";

    // The monitor's subscription may still be settling when the first Play goes out, so each
    // announcement is looked for after the change that causes it, not counted from the start.
    EXPECT_TRUE(waitUntil([&] { return announced("'PlaybackStatus': <'Paused'>") >= 1; }, 3000, 20));
    // Counted before the second Play, so a larger count afterwards proves that a new signal went
    // out.
    const auto playingBefore = announced("'PlaybackStatus': <'Playing'>");
    ASSERT_TRUE(call(kPlayer, QStringLiteral("Play")));
    EXPECT_TRUE(waitUntil([] { return status() == "Playing"; }, 5000, 20));
    EXPECT_TRUE(waitUntil([&] { return sink.recentLevel(300) > 0.02; }, 5000, 20));
    EXPECT_TRUE(waitUntil([&] { return announced("'PlaybackStatus': <'Playing'>") > playingBefore; }, 3000, 20));
    EXPECT_GE(announced("'PlaybackStatus': <'Paused'>"), 1);
    EXPECT_GE(announced("'xesam:title': <'White noise'>"), 1);
    monitor.terminate();
    monitor.waitForFinished(2000);

    // Quit over the media controls must end the window with status 0 within 10 s.
    ASSERT_TRUE(call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
    EXPECT_TRUE(window->waitForFinished(10000));
    EXPECT_EQ(window->exitCode(), 0);
}

// The second start finishes by itself with status 0, while the first keeps running and keeps the
// application's bus name.
TEST_F(NightTest, ASecondWindowHandsOverToTheFirstAndLeaves)
{
    QProcess* first = launch({});
    ASSERT_TRUE(waitUntil([] { return owned(QStringLiteral("io.github.noisebed.Noisebed")); }, 15000, 20));
    QProcess* second = launch({QStringLiteral("--sleep-timer"), QStringLiteral("30m")});
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(owned(QStringLiteral("io.github.noisebed.Noisebed")));
}

// With no session bus, the window must print the message once and keep running.
TEST_F(NightTest, WithoutASessionBusTheWindowSaysSoOnceAndRuns)
{
    QProcess* window = launch({}, true);
    QByteArray err;
    // Ends on the message or on the process ending, so a window that dies early does not hold the
    // test for 15 s; the state check below tells the two apart.
    ASSERT_TRUE(waitUntil([&] {
        window->waitForReadyRead(20);
        err += window->readAllStandardError();
        return err.contains("no session bus") || window->state() == QProcess::NotRunning;
    }, 15000, 20));
    EXPECT_EQ(window->state(), QProcess::Running);
    EXPECT_EQ(err.count("no session bus"), 1);
}

// An 8 s timer and a 4 s fade: play should leave on its own about 12 s after launch, and the check
// allows 12 s to 18 s.
TEST_F(NightTest, PlayWithASleepTimerFadesToSilenceAndLeavesByItself)
{
    SinkMonitor sink;
    QElapsedTimer clock;
    clock.start();
    QProcess* play = launch({QStringLiteral("play"), QStringLiteral("--sleep-timer"), QStringLiteral("8s"),
                             QStringLiteral("--fade"), QStringLiteral("4s"), QStringLiteral("--balance"),
                             QStringLiteral("-1"), QStringLiteral("--seed"), QStringLiteral("5")});
    // The sink is read while play runs so that the recording covers the whole night.
    ASSERT_TRUE(waitUntil([&] {
        sink.read();
        return play->state() == QProcess::NotRunning;
    }, 25000, 20)) << "play did not leave by itself";
    const qint64 left = clock.elapsed();
    EXPECT_EQ(play->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(play->exitCode(), 0);
    EXPECT_GE(left, 12000) << "left before the count and the fade were over";
    EXPECT_LE(left, 18000) << "left long after the fade";
    // The lambda always returns false, so waitUntil polls for the full 500 ms, gathering what the
    // server had left to play.
    waitUntil([&] { return sink.recentLevel(10), false; }, 500, 20); // what the server still held

    // The sink's level in 200 ms windows, from the first sound heard (the monitor
    // gives nothing while the sink is idle).
    std::vector<double> db;
    const std::vector<float>& x = sink.samples();
    // 8820 samples are 200 ms at 44100 Hz; a trailing partial window is dropped, and the 1e-20
    // keeps silence at a finite -200 dB.
    for (size_t w = 0; w + 8820 <= x.size(); w += 8820) {
        double sum = 0;
        for (size_t i = w; i < w + 8820; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        db.push_back(10 * std::log10(sum / 8820 + 1e-20));
    }
    const auto firstHeard = std::find_if(db.begin(), db.end(), [](double d) { return d > -40; });
    ASSERT_NE(firstHeard, db.end()) << "nothing reached the sink";
    // Starts one window after the first one above -40 dB, since that one may hold only part of the
    // onset.
    const size_t start = static_cast<size_t>(firstHeard - db.begin()) + 1;
    ASSERT_GT(db.size(), start + 10);
    // The level 1 s into the sound serves as full level.
    const double full = db[start + 5];
    // Full level for most of the count, then a fall of about the fade's length to silence.
    size_t fadeFrom = start;
    // The fade begins at the first window 3 dB below full, and silence at the first window 60 dB
    // below it.
    while (fadeFrom < db.size() && db[fadeFrom] > full - 3)
        ++fadeFrom;
    size_t silentFrom = fadeFrom;
    while (silentFrom < db.size() && db[silentFrom] > full - 60)
        ++silentFrom;
    ASSERT_LT(silentFrom, db.size()) << "never reached silence";
    // In 200 ms windows, 30 is 6 s of full sound before the fade, and 14 to 22 is a fall of 2.8 s
    // to 4.4 s.
    EXPECT_GE(fadeFrom - start, 30u) << "the fade began before 6 s of sound";
    EXPECT_GE(silentFrom - fadeFrom, 14u) << "the fade was shorter than about 3 s";
    EXPECT_LE(silentFrom - fadeFrom, 22u) << "the fade was longer than about 4.5 s";
    // A smooth, steady fall: no window may rise more than 1 dB above the one before it or drop
    // more than 8 dB; i - 1 is valid because fadeFrom is at least start, which is at least 1.
    for (size_t i = fadeFrom; i < silentFrom; ++i) {
        EXPECT_LT(db[i], db[i - 1] + 1.0) << "rises at window " << i;
        EXPECT_GT(db[i], db[i - 1] - 8.0) << "steps down at window " << i;
    }
}

// With a window holding both names, play hands the request to it: it ends at once with status 0
// and a message naming the window, and the window starts playing.
TEST_F(NightTest, PlayWithAWindowOpenAsksTheWindowToPlay)
{
    QProcess* window = launch({});
    ASSERT_TRUE(waitUntil([] { return owned(QStringLiteral("io.github.noisebed.Noisebed")) && owned(kMpris); }, 15000, 20));
    EXPECT_EQ(status(), "Paused");
    QProcess* play = launch({QStringLiteral("play")});
    ASSERT_TRUE(play->waitForFinished(15000));
    EXPECT_EQ(play->exitCode(), 0);
    EXPECT_TRUE(play->readAllStandardOutput().contains("window"));
    EXPECT_TRUE(waitUntil([] { return status() == "Playing"; }, 5000, 20)) << "the window does not play";
    EXPECT_EQ(window->state(), QProcess::Running);
}

} // namespace
