// SPDX-License-Identifier: MIT
// The desktop application services: background time is a counted no-op, a bad
// address opens nothing, a missing screensaver or login manager costs one log
// line however often it is asked for, and neither is ever waited for: a lock
// counts from the answer on, whenever that comes.
#include "FakePlatform.h"
#include "WaitUntil.h"
#include "platform/qt/LogindPowerManager.h"
#include "platform/qt/QtApplication.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <functional>
#include <mutex>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace platform::qt;

namespace {

TEST(QtApplicationTest, BackgroundTasksAreCountedNoOps)
{
    QtApplication app;
    const int first = app.beginBackgroundTask();
    EXPECT_EQ(app.beginBackgroundTask(), first + 1);
}

TEST(QtApplicationTest, AnAddressWithoutASchemeOpensNothing)
{
    QtApplication app;
    EXPECT_FALSE(app.openURL(""));
    EXPECT_FALSE(app.openURL("not an address"));
}

TEST(QtApplicationTest, AMissingServiceIsLoggedOnceAndTheStateStaysHonest)
{
    // Each case: ask for the service's lock, let it go, ask again; whether it is held now.
    struct Case {
        const char* what;
        std::function<void(bool)> set;
        std::function<bool()> held;
    };
    QtApplication app;
    LogindPowerManager power;
    const Case cases[] = {
        {"screensaver", [&](bool on) { app.setIdleTimerDisabled(on); }, [&] { return app.isIdleTimerDisabled(); }},
        {"login manager", [&](bool on) { power.setLocks({on, on}); },
         [&] {
             const platform::PowerLocks held = power.locks();
             EXPECT_EQ(held.idleBlock, held.sleepDelay);
             return held.idleBlock;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::LogCapture log;
        for (int i = 0; i < 3; ++i) {
            c.set(true);
            c.set(false);
            c.set(true);
            ASSERT_TRUE(waitUntil([&] { return !app.awaitingAnswer() && !power.awaitingAnswer(); }, 5000));
        }
        // Either the service took the request (no line) or it is missing (exactly one line).
        EXPECT_EQ(log.lines.size(), c.held() ? 0u : 1u);
        c.set(false);
        EXPECT_FALSE(c.held());
    }
}

// A service on a private bus that takes calls and answers each only when the test says so.
class HeldAnswers : public QDBusVirtualObject {
public:
    HeldAnswers(QDBusConnection::BusType type, const QString& service, const QString& path)
        : name_(QStringLiteral("held-answers-") + service), service_(service), path_(path),
          bus_(QDBusConnection::connectToBus(type, name_))
    {
        ok_ = bus_.isConnected() && bus_.registerVirtualObject(path_, this) && bus_.registerService(service_);
    }
    ~HeldAnswers() override
    {
        bus_.unregisterService(service_);
        bus_.unregisterObject(path_);
        QDBusConnection::disconnectFromBus(name_);
    }
    bool ok() const { return ok_; }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(message);
        return true;
    }
    // How many calls of member came.
    int received(const QString& member)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const QDBusMessage& m : calls_)
            n += m.member() == member;
        return n;
    }
    // Answers the oldest call of member not answered yet.
    void answer(const QString& member, const QVariant& value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (QDBusMessage& m : calls_) {
            if (m.member() == member && !m.arguments().isEmpty()) {
                bus_.send(m.createReply(value));
                m.setArguments({});
                return;
            }
        }
    }

private:
    QString name_, service_, path_;
    QDBusConnection bus_;
    bool ok_ = false;
    std::mutex mutex_;
    std::vector<QDBusMessage> calls_;
};

// Only private buses: the machine's own screensaver and login manager are never asked.
bool privateBuses()
{
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QStringLiteral("noisebed-pulse"))
           && qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS").contains(QStringLiteral("noisebed-pulse"));
}

// The window asks and goes on: a request returns before the service answers, the lock counts once the answer
// comes, and a lock let go of before its answer is let go of when it comes.
TEST(QtApplicationTest, NoRequestWaitsForTheServicesAnswer)
{
    if (!privateBuses())
        GTEST_SKIP() << "needs the private buses of tools/with-test-sound-server.sh";
    HeldAnswers saver(QDBusConnection::SessionBus, QStringLiteral("org.freedesktop.ScreenSaver"),
                      QStringLiteral("/org/freedesktop/ScreenSaver"));
    HeldAnswers logind(QDBusConnection::SystemBus, QStringLiteral("org.freedesktop.login1"),
                       QStringLiteral("/org/freedesktop/login1"));
    if (!saver.ok() || !logind.ok())
        GTEST_SKIP() << "a screensaver or login manager already runs on the private buses";
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const QDBusUnixFileDescriptor inhibitor(pipe[1]);
    ::close(pipe[1]);

    struct Case {
        const char* what;
        HeldAnswers& service;
        QVariant answer;
        std::function<void(bool)> set;
        std::function<bool()> held;
        std::function<bool()> asking;
    };
    QtApplication app;
    LogindPowerManager power;
    const Case cases[] = {
        {"screensaver", saver, QVariant::fromValue(uint32_t(7)), [&](bool on) { app.setIdleTimerDisabled(on); },
         [&] { return app.isIdleTimerDisabled(); }, [&] { return app.awaitingAnswer(); }},
        {"login manager", logind, QVariant::fromValue(inhibitor), [&](bool on) { power.setLocks({on, false}); },
         [&] { return power.locks().idleBlock; }, [&] { return power.awaitingAnswer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(true);
        EXPECT_FALSE(c.held()) << "not before the answer";
        EXPECT_TRUE(c.asking());
        ASSERT_TRUE(waitUntil([&] { return c.service.received(QStringLiteral("Inhibit")) == 1; }, 5000));
        c.service.answer(QStringLiteral("Inhibit"), c.answer);
        EXPECT_TRUE(waitUntil([&] { return c.held(); }, 5000)) << "held from the answer on";
        c.set(false);
        EXPECT_FALSE(c.held());

        // Let go of before the answer: never held.
        c.set(true);
        c.set(false);
        ASSERT_TRUE(waitUntil([&] { return c.service.received(QStringLiteral("Inhibit")) == 2; }, 5000));
        c.service.answer(QStringLiteral("Inhibit"), c.answer);
        EXPECT_TRUE(waitUntil([&] { return !c.asking(); }, 5000));
        EXPECT_FALSE(c.held());
    }
    EXPECT_TRUE(waitUntil([&] { return saver.received(QStringLiteral("UnInhibit")) == 2; }, 5000))
        << "the screensaver is told each time it is let go of";
    ::close(pipe[0]);
}

} // namespace
