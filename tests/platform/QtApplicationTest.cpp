// SPDX-License-Identifier: MIT
// The desktop application services: background time is a counted no-op, a bad
// address opens nothing, and a missing screensaver or login manager costs one
// log line however often it is asked for.
#include "FakePlatform.h"
#include "platform/qt/LogindPowerManager.h"
#include "platform/qt/QtApplication.h"

#include <functional>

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
        }
        // Either the service took the request (no line) or it is missing (exactly one line).
        EXPECT_EQ(log.lines.size(), c.held() ? 0u : 1u);
        c.set(false);
        EXPECT_FALSE(c.held());
    }
}

} // namespace
