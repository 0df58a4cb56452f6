// SPDX-License-Identifier: MIT
// Where the process log goes: stderr, the systemd journal or both, as the
// route says; NOISEBED_LOG's say in it; the toolkit's messages on the same way
// with their urgency. The journal here is a socket of the test's own, put where
// libsystemd looks for the journal's (/run/systemd/journal/socket) in a mount
// namespace of a child process; without the right to make one the journal cases
// are skipped.
#include "platform/Log.h"
#include "platform/qt/QtMessageLog.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::LogRoute;

namespace {

// A category that outlives the message: the macro keeps a reference to it.
Q_LOGGING_CATEGORY(testCategory, "qt.qpa.test")

// What the process writes on fd 2 while `write` runs.
std::string stderrOf(const std::function<void()>& write)
{
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = ::dup(2);
    ::dup2(fileno(capture), 2);
    write();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    std::rewind(capture);
    std::array<char, 4096> buffer {};
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), capture)) > 0;)
        text.append(buffer.data(), n);
    std::fclose(capture);
    return text;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { previous = platform::logRoute(); }
    void TearDown() override
    {
        platform::setLogRoute(previous);
        platform::setLogSink({});
        qInstallMessageHandler(nullptr);
    }
    LogRoute previous = LogRoute::Stderr;
};

TEST_F(LogTest, StderrHasTheLineUnlessTheRouteIsTheJournalAlone)
{
    const struct {
        LogRoute route;
        bool onStderr;
    } cases[] = {{LogRoute::Stderr, true}, {LogRoute::JournalAndStderr, true}, {LogRoute::Journal, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.route));
        platform::setLogRoute(c.route);
        const std::string err = stderrOf([] { HXLog("took %d", 7); });
        if (c.onStderr) {
            // Stamped with the time, the process name and its pid.
            EXPECT_NE(err.find("[" + std::to_string(::getpid()) + "] <"), std::string::npos) << err;
            EXPECT_NE(err.find("> took 7\n"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(LogTest, TheEnvironmentAddsStderrOrKeepsToTheJournal)
{
    const struct {
        LogRoute before;
        const char* value;
        bool accepted;
        LogRoute after;
    } cases[] = {
        {LogRoute::Journal, nullptr, true, LogRoute::Journal},
        {LogRoute::Journal, "", true, LogRoute::Journal},
        {LogRoute::Journal, "stderr", true, LogRoute::JournalAndStderr},
        {LogRoute::JournalAndStderr, "stderr", true, LogRoute::JournalAndStderr},
        {LogRoute::Stderr, "stderr", true, LogRoute::Stderr},
        {LogRoute::JournalAndStderr, "journal", true, LogRoute::Journal},
        {LogRoute::Journal, "STDERR", false, LogRoute::Journal},
        {LogRoute::JournalAndStderr, "stderr ", false, LogRoute::JournalAndStderr},
        {LogRoute::Journal, "syslog", false, LogRoute::Journal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        platform::setLogRoute(c.before);
        EXPECT_EQ(platform::applyLogRouteVariable(c.value), c.accepted);
        EXPECT_EQ(platform::logRoute(), c.after);
    }
}

TEST_F(LogTest, TheToolkitsMessagesTakeTheLogsWayWithTheirCategory)
{
    std::vector<std::string> lines;
    platform::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    platform::qt::routeQtMessagesToLog();
    const std::string err = stderrOf([] {
        qWarning("no runtime folder");
        qCWarning(testCategory, "a plugin is missing");
    });
    EXPECT_EQ(err, "") << "the toolkit does not write to stderr itself";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "no runtime folder");
    EXPECT_EQ(lines[1], "qt.qpa.test: a plugin is missing");
}

// A journal of the test's own: a datagram socket at <dir>/systemd/journal/socket,
// which a child sees as /run/systemd/journal/socket.
class JournalTest : public LogTest {
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "noisebed-journal-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        fs::create_directories(dir / "systemd" / "journal");
        socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = (dir / "systemd" / "journal" / "socket").string();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        timeval wait {5, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    void TearDown() override
    {
        ::close(socket);
        fs::remove_all(dir);
        LogTest::TearDown();
    }

    // Runs `write` in a child that sees the test's journal; false when the
    // machine does not let the child make its mount namespace.
    bool inChild(const std::function<void()>& write)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(dir.c_str(), "/run", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(77);
            write();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string next()
    {
        std::array<char, 8192> buffer {};
        const ssize_t n = ::recv(socket, buffer.data(), buffer.size(), 0);
        return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
    }

    fs::path dir;
    int socket = -1;
};

TEST_F(JournalTest, TheJournalHasTheLinesOfItsRoutesWithTheirPriority)
{
    if (!inChild([] {
            platform::setLogRoute(LogRoute::Stderr);
            platform::logMessage("only on stderr");
            platform::setLogRoute(LogRoute::Journal);
            HXLog("took %d", 7);
            platform::qt::routeQtMessagesToLog();
            qWarning("the toolkit warns");
            platform::setLogRoute(LogRoute::JournalAndStderr);
            platform::logMessage(platform::LogPriority::Error, "on both");
        }))
        GTEST_SKIP() << "no mount namespace for a journal of the test's own here (needs root)";
    const std::string name = std::string("SYSLOG_IDENTIFIER=") + program_invocation_short_name + "\n";
    const std::string first = next();
    EXPECT_NE(first.find("MESSAGE=<"), std::string::npos) << first;
    EXPECT_NE(first.find("> took 7\n"), std::string::npos) << first;
    EXPECT_NE(first.find("PRIORITY=6\n"), std::string::npos) << first;
    EXPECT_NE(first.find(name), std::string::npos) << first;
    const std::string second = next();
    EXPECT_NE(second.find("MESSAGE=the toolkit warns\n"), std::string::npos) << second;
    EXPECT_NE(second.find("PRIORITY=4\n"), std::string::npos) << second;
    const std::string third = next();
    EXPECT_NE(third.find("MESSAGE=on both\n"), std::string::npos) << third;
    EXPECT_NE(third.find("PRIORITY=3\n"), std::string::npos) << third;
}

} // namespace
