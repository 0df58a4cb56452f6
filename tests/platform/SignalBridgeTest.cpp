// SPDX-License-Identifier: MIT
// The session's end signals on the event loop: each of SIGTERM, SIGINT and
// SIGHUP arrives as received() once the loop watches, one caught before that
// waits for it, a second one ends the process at once with 130, and the
// handlers that were there come back when the bridge goes.
#include "platform/qt/SignalBridge.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using platform::qt::SignalBridge;

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

TEST(SignalBridgeTest, EachEndSignalReachesTheEventLoopOnceItWatches)
{
    for (int sig : kEndSignals) {
        SCOPED_TRACE(sig);
        SignalBridge bridge;
        ASSERT_TRUE(bridge.isCatching()) << bridge.problem();
        int received = 0;
        QObject::connect(&bridge, &SignalBridge::received, [&](int s) { received = s; });
        ::raise(sig);
        // Caught, but not delivered before the loop watches: the start-up finishes first.
        QCoreApplication::processEvents();
        EXPECT_EQ(received, 0);
        bridge.watch();
        EXPECT_TRUE(waitUntil([&] { return received != 0; }, 2000));
        EXPECT_EQ(received, sig);
    }
    // Gone with its bridge: the default effect is back.
    struct sigaction now {};
    for (int sig : kEndSignals) {
        ::sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
}

TEST(SignalBridgeTest, ASecondSignalWhileEndingEndsTheProcessAtOnceWith130)
{
    for (int sig : kEndSignals) {
        SCOPED_TRACE(sig);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The first starts the end (nobody reads the pipe here, as when the main thread is busy ending).
            SignalBridge bridge;
            ::raise(sig);
            ::raise(sig);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), SignalBridge::kInterruptedStatus);
    }
}

TEST(SignalBridgeTest, AnEndAskedForFromInsideGoesTheSameRoad)
{
    SignalBridge bridge;
    bridge.watch();
    int received = 0;
    QObject::connect(&bridge, &SignalBridge::received, [&](int s) { received = s; });
    SignalBridge::deliver(SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return received == SIGTERM; }, 2000));
}

} // namespace
