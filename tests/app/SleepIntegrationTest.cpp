// SPDX-License-Identifier: MIT
// A night through the machine's sleep, against a stand-in login manager on the
// private system bus and the test sound server (tools/with-test-sound-server.sh
// makes both buses; each test starts its own stand-in): `noisebed play`, RECORD
// and LISTEN each hold an idle lock in block mode and a sleep lock in delay
// mode (never a blocking sleep lock); when the stand-in announces the sleep the
// delay lock is let go within a second, with the take on disk complete up to
// that moment; when it announces the wake the lock is back, the sink hears the
// main sound again within 3 s, RECORD goes on in a new take and LISTEN listens.
// Without a login manager or a system bus, `play` says so in one line and plays.
#include "app/DesktopServices.h"
#include "app/PowerPolicy.h"
#include "media/HXMM.h"
#include "StoreFiles.h"
#include "recorder/RecordStore.h"
#include "tests/e2e/SinkMonitor.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ProcessExit.h"
#include "WaitUntil.h"

namespace fs = std::filesystem;

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");


int pactl(const std::string& args)
{
    return std::system(("pactl " + args + " >/dev/null 2>&1").c_str());
}

// One inhibitor as the stand-in lists it: "idle block noisebed" and the holder's pid.
struct Inhibitor {
    std::string lock;
    uint pid = 0;
    bool operator<(const Inhibitor& o) const { return std::tie(lock, pid) < std::tie(o.lock, o.pid); }
};

std::vector<Inhibitor> inhibitors()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 3000);
    std::vector<Inhibitor> list;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return list;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        arg.beginStructure();
        arg >> what >> who >> why >> mode >> uid >> pid;
        arg.endStructure();
        list.push_back({(what + ' ' + mode + ' ' + who).toStdString(), pid});
    }
    arg.endArray();
    return list;
}

// The locks one process holds, as "idle block noisebed" lines, sorted.
std::vector<std::string> locksOf(qint64 pid)
{
    std::vector<std::string> locks;
    for (const Inhibitor& i : inhibitors())
        if (i.pid == uint(pid))
            locks.push_back(i.lock);
    std::sort(locks.begin(), locks.end());
    return locks;
}

const std::vector<std::string> kBoth {"idle block noisebed", "sleep delay noisebed"};
const std::vector<std::string> kIdleOnly {"idle block noisebed"};

void announce(bool sleep)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, QStringLiteral("/io/github/noisebed/StandInLogind"),
                                                       QStringLiteral("io.github.noisebed.StandInLogind"),
                                                       QStringLiteral("EmitPrepareForSleep"));
    call << sleep;
    QDBusConnection::systemBus().call(call, QDBus::Block, 3000);
}

// The WAV file's RIFF size and data chunk size against its length on disk.
struct WavSizes {
    bool parsed = false;
    uint64_t fileSize = 0;
    uint32_t riffSize = 0;
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
};

WavSizes wavSizes(const fs::path& path)
{
    WavSizes w;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    w.fileSize = bytes.size();
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return w;
    std::memcpy(&w.riffSize, bytes.data() + 4, 4);
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            w.dataOffset = at + 8;
            w.dataSize = size;
            w.parsed = true;
            return w;
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

using testsupport::storeFiles;

// Seconds of the day in a take's name ("record_2015_03_07_14_05_09.wav").
int secondsOfName(const std::string& name)
{
    int y, mo, d, h, mi, s;
    if (std::sscanf(name.c_str(), "record_%d_%d_%d_%d_%d_%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return -1;
    return h * 3600 + mi * 60 + s;
}

class SleepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only ever on the private buses: a stand-in must never meet the machine's own logind.
        if (!std::getenv("NOISEBED_TEST_SOUND_SERVER_DIR") || !std::getenv("DBUS_SYSTEM_BUS_ADDRESS") ||
            !QDBusConnection::systemBus().isConnected())
            GTEST_SKIP() << "needs the private system bus of tools/with-test-sound-server.sh";
        standIn_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standIn_.start(QStringLiteral(NOISEBED_STANDIN_LOGIND), {});
        ASSERT_TRUE(waitUntil([&] {
            standIn_.waitForReadyRead(10);
            standInOut_ += standIn_.readAllStandardOutput();
            return standInOut_.contains(" ready\n") || standIn_.state() == QProcess::NotRunning;
        }, 10000));
        ASSERT_EQ(standIn_.state(), QProcess::Running) << "the stand-in login manager did not start";
    }
    void TearDown() override
    {
        // What the stand-in saw, in its own words, with its milliseconds.
        standInOut_ += standIn_.readAllStandardOutput();
        for (QProcess* p : {&play_, &standIn_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(2000);
        }
        standInOut_ += standIn_.readAllStandardOutput();
        std::fputs(standInOut_.constData(), stdout);
    }

    void launchPlay(const QStringList& args, const QString& systemBus = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!systemBus.isEmpty())
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus);
        play_.setProcessEnvironment(env);
        play_.start(QStringLiteral(NOISEBED_BINARY), QStringList {QStringLiteral("play")} + args);
        ASSERT_TRUE(play_.waitForStarted(5000));
    }

    // Announces the sleep and waits for the delay lock of pid to go; the milliseconds it took, -1 if it stayed.
    qint64 sleepAndTimeRelease(qint64 pid)
    {
        QElapsedTimer t;
        t.start();
        announce(true);
        if (!waitUntil([&] { return locksOf(pid) != kBoth; }, 5000))
            return -1;
        return t.elapsed();
    }

    QProcess standIn_;
    QByteArray standInOut_;
    QProcess play_;
};

TEST_F(SleepTest, PlayLetsTheDelayGoWithinASecondOfTheSleepAndSoundsAgainWithin3sOfTheWake)
{
    e2e::SinkMonitor sink;
    ASSERT_TRUE(sink.start());
    launchPlay({QStringLiteral("--seed"), QStringLiteral("3")});
    const qint64 pid = play_.processId();
    ASSERT_TRUE(waitUntil([&] { return locksOf(pid) == kBoth; }, 10000)) << "play holds no idle and sleep locks";
    for (const Inhibitor& i : inhibitors())
        EXPECT_NE(i.lock, "sleep block noisebed") << "a blocking sleep lock would refuse the user's own suspend";
    std::printf("inhibitors of play (pid %lld):", static_cast<long long>(pid));
    for (const std::string& lock : locksOf(pid))
        std::printf(" [%s]", lock.c_str());
    std::printf("\n");
    ASSERT_TRUE(waitUntil([&] { return sink.levelOver(200) > 0.02; }, 5000)) << "play never reached the sink";

    const qint64 released = sleepAndTimeRelease(pid);
    std::printf("delay lock let go %lld ms after PrepareForSleep(true)\n", static_cast<long long>(released));
    ASSERT_GE(released, 0) << "the delay lock was never let go";
    EXPECT_LE(released, 1000);
    EXPECT_EQ(locksOf(pid), kIdleOnly) << "the idle lock waits for the sound's return";
    EXPECT_TRUE(waitUntil([&] { return sink.levelOver(200) < 0.001; }, 2000)) << "still sounding while asleep";

    QElapsedTimer woke;
    woke.start();
    announce(false);
    EXPECT_TRUE(waitUntil([&] { return locksOf(pid) == kBoth; }, 3000)) << "the delay lock is not taken again";
    EXPECT_TRUE(waitUntil([&] { return sink.levelOver(100) > 0.02; }, 3000)) << "no sound after the wake";
    std::printf("sound at the sink %lld ms after PrepareForSleep(false)\n", static_cast<long long>(woke.elapsed()));
    EXPECT_LE(woke.elapsed(), 3000);

    play_.terminate();
    ASSERT_TRUE(play_.waitForFinished(10000));
    EXPECT_EQ(play_.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return locksOf(pid).empty(); }, 3000)) << "locks left after play ended";
}

TEST_F(SleepTest, WithoutALoginManagerOrASystemBusPlaySaysSoOnceAndPlays)
{
    struct Case {
        const char* what;
        bool standIn;
        QString systemBus;
        const char* line;
    };
    const Case cases[] = {
        {"no login manager", false, {}, "no login manager"},
        {"no system bus", true, QStringLiteral("unix:path=/nonexistent/system_bus"), "no system bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.standIn) {
            standIn_.terminate();
            standIn_.waitForFinished(5000);
        }
        e2e::SinkMonitor sink;
        ASSERT_TRUE(sink.start());
        play_.setProcessChannelMode(QProcess::SeparateChannels);
        launchPlay({}, c.systemBus);
        EXPECT_TRUE(waitUntil([&] { return sink.levelOver(200) > 0.02; }, 8000)) << "play does not play";
        play_.terminate();
        ASSERT_TRUE(play_.waitForFinished(10000));
        EXPECT_EQ(play_.exitCode(), 0);
        const QByteArray err = play_.readAllStandardError();
        EXPECT_EQ(err.count(c.line), 1) << err.constData();
        if (c.standIn) {
            EXPECT_TRUE(inhibitors().empty());
        }
    }
}

// RECORD and LISTEN in this process, on the desktop's services and power manager.
class SleepInProcessTest : public SleepTest {
protected:
    void SetUp() override
    {
        SleepTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        HXMM::resetShared();
        services_ = std::make_unique<DesktopServices>();
        for (const std::string& name : storeFiles())
            fs::remove(fs::path(RecordStore::documentsDirectory()) / name);
        mm_ = HXMM::get();
        policy_ = std::make_unique<PowerPolicy>(platform::services().power);
    }
    void TearDown() override
    {
        if (services_) {
            HXMM::get()->stopAll();
            policy_.reset();
            HXMM::resetShared();
            services_.reset();
            pactl("set-source-volume noisebed_sine 100%");
        }
        SleepTest::TearDown();
    }
    qint64 self() const { return QCoreApplication::applicationPid(); }
    // The take being written, checked the moment the sleep may go ahead.
    void expectCompleteOnDisk(const std::string& name)
    {
        const WavSizes w = wavSizes(HXMM::fileInDocs(name));
        ASSERT_TRUE(w.parsed) << name << " has no data chunk";
        EXPECT_EQ(w.riffSize, w.fileSize - 8) << name;
        EXPECT_EQ(w.dataOffset + w.dataSize, w.fileSize) << name << ": the header does not match the data";
        EXPECT_GT(w.dataSize, 8000u * 4 / 2) << name << " holds less than half a second";
    }

    std::unique_ptr<DesktopServices> services_;
    HXMM* mm_ = nullptr;
    std::unique_ptr<PowerPolicy> policy_;
};

TEST_F(SleepInProcessTest, RecordEndsItsTakeOnDiskBeforeTheSleepAndGoesOnInANewTakeAfterIt)
{
    mm_->startRecording();
    ASSERT_TRUE(waitUntil([&] { return mm_->isRecording(); }, 3000));
    ASSERT_TRUE(waitUntil([&] { return locksOf(self()) == kBoth; }, 3000)) << "RECORD holds no locks";
    const std::string first = mm_->recorderEngine()->currentFilename();
    // A second of sound in the take; the next take's name must be a later second.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(HXMM::fileInDocs(first)) &&
                                       fs::file_size(HXMM::fileInDocs(first)) > 44 + 8000 * 4; }, 5000));

    const qint64 released = sleepAndTimeRelease(self());
    std::printf("RECORD: delay lock let go %lld ms after PrepareForSleep(true)\n", static_cast<long long>(released));
    ASSERT_GE(released, 0);
    EXPECT_LE(released, 1000);
    expectCompleteOnDisk(first);
    EXPECT_FALSE(mm_->isRecording());
    EXPECT_EQ(locksOf(self()), kIdleOnly);

    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime().toString("yyyy_MM_dd_HH_mm_ss").toStdString() >
                                       first.substr(7, 19); }, 3000));
    const int wokeAt = QDateTime::currentDateTime().time().msecsSinceStartOfDay() / 1000;
    announce(false);
    EXPECT_TRUE(waitUntil([&] { return locksOf(self()) == kBoth; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return mm_->isRecording(); }, 3000)) << "RECORD did not go on";
    const std::string second = mm_->recorderEngine()->currentFilename();
    EXPECT_NE(second, first);
    EXPECT_NEAR(secondsOfName(second), wokeAt, 2) << second << " is not named by the moment it resumed";
    EXPECT_EQ(storeFiles(), (std::vector<std::string> {first, second}));
    mm_->stopRecording();
    EXPECT_TRUE(waitUntil([&] { return locksOf(self()).empty(); }, 3000));
}

TEST_F(SleepInProcessTest, ListenClosesItsTakeOnDiskBeforeTheSleepAndListensAgainAfterIt)
{
    // A quiet microphone that turns loud: a take is being written when the sleep comes.
    ASSERT_EQ(pactl("set-source-volume noisebed_sine 5%"), 0);
    mm_->startListening();
    ASSERT_TRUE(waitUntil([&] { return mm_->isListening(); }, 3000));
    ASSERT_TRUE(waitUntil([&] { return locksOf(self()) == kBoth; }, 3000)) << "LISTEN holds no locks";
    // The detector's floor is what it has heard: two quiet seconds of it before the sound.
    QElapsedTimer quiet;
    quiet.start();
    waitUntil([&] { return quiet.elapsed() >= 2000; }, 3000);
    ASSERT_EQ(pactl("set-source-volume noisebed_sine 100%"), 0);
    ASSERT_TRUE(waitUntil([&] { return mm_->recorderEngine()->isWritingListenedTake(); }, 5000))
        << "no take started";
    ASSERT_TRUE(waitUntil([&] { return storeFiles().size() == 1 &&
                                       fs::file_size(HXMM::fileInDocs(storeFiles()[0])) > 44 + 8000 * 4 * 2; }, 5000));
    const std::string take = storeFiles()[0];

    const qint64 released = sleepAndTimeRelease(self());
    std::printf("LISTEN: delay lock let go %lld ms after PrepareForSleep(true)\n", static_cast<long long>(released));
    ASSERT_GE(released, 0);
    EXPECT_LE(released, 1000);
    expectCompleteOnDisk(take);
    EXPECT_FALSE(mm_->recorderEngine()->isWritingListenedTake());
    EXPECT_EQ(locksOf(self()), kIdleOnly);

    announce(false);
    EXPECT_TRUE(waitUntil([&] { return locksOf(self()) == kBoth; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return mm_->isListening(); }, 3000)) << "LISTEN did not go on";
    mm_->stopListening();
    EXPECT_TRUE(waitUntil([&] { return locksOf(self()).empty(); }, 3000));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
