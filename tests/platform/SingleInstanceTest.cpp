// SPDX-License-Identifier: MIT
// One window per session: a second launch while the first window is starting
// (its name taken, no object yet) waits and raises it; while it is ending (its
// object says there is no window, then its name goes with it) the second launch
// takes the name over. The first window is a stand-in on its own connection to
// the private session bus.
#include "WaitUntil.h"
#include "platform/qt/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

using platform::qt::SingleInstance;

namespace {

// The first window's side: the name, and once it is up, an object whose Raise answers (with an error while it ends).
class FirstWindow : public QDBusVirtualObject {
public:
    FirstWindow() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("first-window")))
    {
        owns_ = bus_.isConnected() && bus_.registerService(QString::fromLatin1(SingleInstance::kWindowName));
    }
    ~FirstWindow() override { end(); }
    bool ownsName() const { return owns_; }
    // Its window is up (true) or gone while the process ends (false): Raise succeeds, or fails.
    void publish(bool windowUp)
    {
        windowUp_ = windowUp;
        bus_.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this);
    }
    void end()
    {
        if (!bus_.isConnected())
            return;
        bus_.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        QDBusConnection::disconnectFromBus(QStringLiteral("first-window"));
        bus_ = QDBusConnection(QString());
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        ++raises;
        connection.send(windowUp_ ? message.createReply()
                                  : message.createErrorReply(QDBusError::Failed, QStringLiteral("no window")));
        return true;
    }
    std::atomic<int> raises {0};

private:
    QDBusConnection bus_;
    bool owns_ = false;
    bool windowUp_ = false;
};

// Whether a launch stands in the bus's queue for the window's name.
bool queued()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("ListQueuedOwners"));
    QDBusMessage withName = call;
    withName << QString::fromLatin1(SingleInstance::kWindowName);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(withName);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && reply.arguments().first().toStringList().size() >= 2;
}

TEST(SingleInstanceTest, ASecondLaunchRaisesAStartingWindowAndTakesOverFromAnEndingOne)
{
    if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QStringLiteral("noisebed-pulse")))
        GTEST_SKIP() << "needs the private session bus of tools/with-test-sound-server.sh";
    struct Case {
        const char* what;
        bool windowComesUp; // starting: its window comes up; ending: it goes
        SingleInstance::Join expected;
    };
    const Case cases[] = {
        {"the first window is starting", true, SingleInstance::Join::Raised},
        {"the first window is ending", false, SingleInstance::Join::Ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirstWindow first;
        ASSERT_TRUE(first.ownsName());
        ASSERT_EQ(SingleInstance::claimWindow(), SingleInstance::Claim::Taken);
        auto second = std::async(std::launch::async, [] {
            QString error;
            return SingleInstance::raiseOrWait(30000, &error);
        });
        ASSERT_TRUE(waitUntil([] { return queued(); }, 10000)) << "the second launch waits in the name's queue";
        first.publish(c.windowComesUp);
        if (!c.windowComesUp) {
            ASSERT_TRUE(waitUntil([&] { return first.raises > 0; }, 10000));
            EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
                << "an ending window does not count as raised";
            first.end();
        }
        ASSERT_TRUE(waitUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              20000));
        EXPECT_EQ(second.get(), c.expected);
        EXPECT_FALSE(queued()) << "nobody is left waiting";
        const QString owner = QDBusConnection::sessionBus().interface()->serviceOwner(
            QString::fromLatin1(SingleInstance::kWindowName));
        EXPECT_EQ(owner == QDBusConnection::sessionBus().baseService(), c.expected == SingleInstance::Join::Ours);
        QDBusConnection::sessionBus().interface()->unregisterService(QString::fromLatin1(SingleInstance::kWindowName));
    }
}

} // namespace
