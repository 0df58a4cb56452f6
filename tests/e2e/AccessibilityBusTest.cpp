// SPDX-License-Identifier: MIT
// What a screen reader (Orca) reads of the real window, over AT-SPI rather
// than through the toolkit's accessibility in the process: a session bus of the
// test's own, the accessibility bus launcher on it, the program on a private X
// server with its AT-SPI bridge on, and the tree read with pyatspi. The window
// must be a frame named "noisebed", every key named by its title with its
// state, and LISTEN's state must follow a press of the key.
#include "tests/e2e/NoisebedProcess.h"
#include "tests/e2e/Waits.h"
#include "tests/e2e/XServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace {

class AccessibilityBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the test sound server: run under tools/with-test-sound-server.sh (make test)";
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(startBus()) << "no session bus of the test's own: " << bus.readAllStandardError().toStdString();

        launcher.setProcessEnvironment(environment());
        launcher.start(QStringLiteral(NOISEBED_ATSPI_BUS_LAUNCHER), {QStringLiteral("--launch-immediately")});
        ASSERT_TRUE(launcher.waitForStarted(5000))
            << NOISEBED_ATSPI_BUS_LAUNCHER << " could not be started (is at-spi2-core installed? make deps)";

        std::string why;
        ASSERT_TRUE(x.start(&why)) << why;
        // The program meets the test's bus, and turns its AT-SPI bridge on without asking the desktop's settings.
        savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        ASSERT_TRUE(app.start(x.display(), home.path(), &why)) << why;
    }

    void TearDown() override
    {
        app.stop();
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        x.stop();
        // The launcher takes its accessibility bus (and the registry on it) down with it.
        e2e::stopProcess(launcher);
        e2e::stopProcess(bus);
    }

    bool startBus()
    {
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--address=unix:path=") + home.path()
                                                      + QStringLiteral("/bus"),
                                                  QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted(5000))
            return false;
        QByteArray line;
        e2e::waitFor([&] {
            bus.waitForReadyRead(50);
            line += bus.readAllStandardOutput();
            return line.contains('\n') || bus.state() != QProcess::Running;
        }, 5000);
        address = QString::fromUtf8(line).trimmed();
        return !address.isEmpty();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        // The reader finds the accessibility bus through the session bus, not through an X server's property.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        return env;
    }

    // The program's accessible objects, "depth<TAB>role<TAB>name<TAB>description" each.
    QStringList tree()
    {
        QProcess reader;
        reader.setProcessEnvironment(environment());
        reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NOISEBED_ACCESSIBLE_TREE), QStringLiteral("noisebed")});
        if (!reader.waitForFinished(20000)) {
            e2e::stopProcess(reader);
            return {};
        }
        lastError = QString::fromUtf8(reader.readAllStandardError());
        return QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // How many objects are that "role<TAB>name<TAB>description", at any depth.
    static int count(const QStringList& seen, const QString& object)
    {
        int n = 0;
        for (const QString& line : seen)
            n += line.section(QLatin1Char('\t'), 1) == object;
        return n;
    }

    bool waitForNode(const QString& node, QStringList* seen, int ms)
    {
        return e2e::waitFor([&] {
            *seen = tree();
            return seen->contains(node);
        }, ms);
    }

    QTemporaryDir home;
    QProcess bus;
    QProcess launcher;
    QString address;
    QByteArray savedBus;
    QString lastError;
    e2e::XServer x;
    e2e::NoisebedProcess app;
};

TEST_F(AccessibilityBusTest, TheWindowIsAFrameNamedNoisebedAndEveryKeySaysItsState)
{
    QStringList seen;
    ASSERT_TRUE(waitForNode(QStringLiteral("1\tframe\tnoisebed\t"), &seen, 20000))
        << "the top-level window, as AT-SPI reads it:\n"
        << seen.join(QLatin1Char('\n')).toStdString() << "\n" << lastError.toStdString();
    int frames = 0;
    for (const QString& line : seen)
        frames += line.section(QLatin1Char('\t'), 1, 1) == QLatin1String("frame");
    EXPECT_EQ(frames, 1) << "one window";

    const char* keys[] = {"push button\tSTART\tstopped", "push button\tRECORD\tnot recording",
                          "push button\tPLAYBACK\tstopped", "push button\tLISTEN\tnot listening",
                          "push button\tTIMER\toff", "slider\tbalance, noise to samples\t"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(count(seen, QString::fromUtf8(key)), 1) << seen.join(QLatin1Char('\n')).toStdString();
    }

    app.click(QStringLiteral("buttonListen"));
    EXPECT_TRUE(e2e::waitFor([&] {
        seen = tree();
        return count(seen, QStringLiteral("push button\tSTOP LISTEN\tlistening")) == 1;
    }, 10000)) << "LISTEN pressed, as AT-SPI reads it:\n" << seen.join(QLatin1Char('\n')).toStdString();
    app.click(QStringLiteral("buttonListen"));
    EXPECT_TRUE(e2e::waitFor([&] {
        seen = tree();
        return count(seen, QStringLiteral("push button\tLISTEN\tnot listening")) == 1;
    }, 10000)) << seen.join(QLatin1Char('\n')).toStdString();
}

} // namespace
