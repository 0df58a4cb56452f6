// SPDX-License-Identifier: MIT
// The night features with the real executable, on the test sound server and the
// private session bus that tools/with-test-sound-server.sh starts: the desktop
// media controls drive the main sound (and the sink follows), the title follows
// the colour, a second window hands over to the first, and `play` with a sleep
// timer fades to silence and leaves by itself.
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

const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.noisebed");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// What the null sink plays, read from its monitor as mono s16 at 44100 Hz.
class SinkMonitor {
public:
    SinkMonitor()
    {
        parec_.start(QStringLiteral("parec"), {QStringLiteral("--device=noisebed_null.monitor"),
                                               QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                               QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        parec_.waitForStarted(3000);
    }
    ~SinkMonitor()
    {
        parec_.terminate();
        if (!parec_.waitForFinished(2000))
            parec_.kill();
    }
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
        const size_t n = std::min(samples_.size(), static_cast<size_t>(44100 * ms / 1000));
        double sum = 0;
        for (size_t i = samples_.size() - n; i < samples_.size(); ++i)
            sum += samples_[i] * samples_[i];
        return n ? std::sqrt(sum / n) : 0.0;
    }
    std::vector<float>& samples() { return samples_; }

private:
    QProcess parec_;
    std::vector<float> samples_;
};

class NightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under tools/with-test-sound-server.sh)";
    }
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
        processes_.push_back(p);
        return p;
    }
    static bool owned(const QString& name)
    {
        const QDBusReply<bool> r = QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
        return r.isValid() && r.value();
    }
    static QVariant property(const QString& interface, const QString& name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kMpris, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << interface << name;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    static QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    static QString title()
    {
        const QVariant v = property(kPlayer, QStringLiteral("Metadata"));
        QVariantMap map;
        v.value<QDBusArgument>() >> map;
        return map.value(QStringLiteral("xesam:title")).toString();
    }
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
    QProcess* window = launch({});
    ASSERT_TRUE(waitUntil([] { return owned(kMpris); }, 15000)) << "the window never took its bus name";

    EXPECT_EQ(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(), "noisebed");
    EXPECT_TRUE(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("CanRaise")).toBool());
    EXPECT_TRUE(property(kPlayer, QStringLiteral("CanControl")).toBool());
    EXPECT_FALSE(property(kPlayer, QStringLiteral("CanSeek")).toBool());
    EXPECT_EQ(status(), "Paused");
    EXPECT_EQ(title(), "Pink noise");

    // Every change is announced: the bus's own monitor shows the signals.
    QProcess monitor;
    // (line by line: gdbus writes through stdio, which holds back output to a pipe)
    monitor.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("gdbus"), QStringLiteral("monitor"), QStringLiteral("--session"),
                                            QStringLiteral("--dest"), kMpris});
    ASSERT_TRUE(monitor.waitForStarted(3000));
    QByteArray seen;
    auto announced = [&](const char* what) {
        monitor.waitForReadyRead(20);
        seen += monitor.readAllStandardOutput();
        return seen.count(what);
    };
    ASSERT_TRUE(waitUntil([&] { announced(""); return seen.contains("Monitoring signals"); }, 5000));

    SinkMonitor sink;
    ASSERT_TRUE(call(kPlayer, QStringLiteral("Play")));
    ASSERT_TRUE(waitUntil([] { return status() == "Playing"; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return sink.recentLevel(300) > 0.02; }, 5000)) << "nothing reached the sink";

    // The colour switches on its own every few seconds at most: the title follows it.
    std::set<QString> titles;
    EXPECT_TRUE(waitUntil([&] {
        titles.insert(title());
        return titles.count("Pink noise") && titles.count("White noise");
    }, 20000)) << "titles seen: " << titles.size();

    ASSERT_TRUE(call(kPlayer, QStringLiteral("Pause")));
    EXPECT_TRUE(waitUntil([] { return status() == "Paused"; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return sink.recentLevel(300) < 0.001; }, 5000)) << "the sink still plays";

    ASSERT_TRUE(call(kPlayer, QStringLiteral("Play")));
    EXPECT_TRUE(waitUntil([] { return status() == "Playing"; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return sink.recentLevel(300) > 0.02; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return announced("'PlaybackStatus': <'Playing'>") >= 2; }, 3000));
    EXPECT_GE(announced("'PlaybackStatus': <'Paused'>"), 1);
    EXPECT_GE(announced("'xesam:title': <'White noise'>"), 1);
    monitor.terminate();
    monitor.waitForFinished(2000);

    ASSERT_TRUE(call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
    EXPECT_TRUE(window->waitForFinished(10000));
    EXPECT_EQ(window->exitCode(), 0);
}

TEST_F(NightTest, ASecondWindowHandsOverToTheFirstAndLeaves)
{
    QProcess* first = launch({});
    ASSERT_TRUE(waitUntil([] { return owned(QStringLiteral("io.github.noisebed.Noisebed")); }, 15000));
    QProcess* second = launch({QStringLiteral("--sleep-timer"), QStringLiteral("30m")});
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(owned(QStringLiteral("io.github.noisebed.Noisebed")));
}

TEST_F(NightTest, WithoutASessionBusTheWindowSaysSoOnceAndRuns)
{
    QProcess* window = launch({}, true);
    QByteArray err;
    ASSERT_TRUE(waitUntil([&] {
        window->waitForReadyRead(20);
        err += window->readAllStandardError();
        return err.contains("no session bus") || window->state() == QProcess::NotRunning;
    }, 15000));
    EXPECT_EQ(window->state(), QProcess::Running);
    EXPECT_EQ(err.count("no session bus"), 1);
}

} // namespace
