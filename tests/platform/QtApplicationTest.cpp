// SPDX-License-Identifier: MIT
// The desktop application services: background time is a counted no-op, a bad
// address opens nothing, and a missing screensaver or logind service costs one
// log line however often it is asked for.
#include "FakePlatform.h"
#include "platform/qt/QtApplication.h"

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
    struct Case {
        const char* what;
        void (QtApplication::*set)(bool);
        bool (QtApplication::*get)() const;
    };
    const Case cases[] = {
        {"screensaver", &QtApplication::setIdleTimerDisabled, &QtApplication::isIdleTimerDisabled},
        {"sleep", &QtApplication::setSleepInhibited, &QtApplication::isSleepInhibited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::LogCapture log;
        {
            QtApplication app;
            for (int i = 0; i < 3; ++i) {
                (app.*c.set)(true);
                (app.*c.set)(false);
                (app.*c.set)(true);
            }
            // Either the service took the request (no line) or it is missing (exactly one line).
            EXPECT_EQ(log.lines.size(), (app.*c.get)() ? 0u : 1u);
            (app.*c.set)(false);
            EXPECT_FALSE((app.*c.get)());
        }
    }
}

} // namespace
