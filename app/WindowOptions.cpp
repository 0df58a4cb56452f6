// SPDX-License-Identifier: MIT
#include "app/WindowOptions.h"

#include "app/CommandParser.h"
#include "app/Duration.h"
#include "media/SleepTimer.h"

namespace app {

void WindowOptions::declare(CommandParser& parser)
{
    parser.addOption({QStringLiteral("sleep-timer")}, QStringLiteral("D"));
    parser.addOption({QStringLiteral("fade")}, QStringLiteral("D"));
}

// Bounds: the sleep timer runs from 1 s to SleepTimer::kMaxLength, and the fade from 0 to
// SleepTimer::kMaxFade. An option that is not given stays empty. The first bad value is reported
// through parser.fail, and the call then returns nothing.
std::optional<WindowOptions> WindowOptions::read(const CommandParser& parser)
{
    WindowOptions o;
    std::string error;
    if (parser.isSet(QStringLiteral("sleep-timer"))) {
        o.sleepTimer = durationOption("--sleep-timer", parser.value(QStringLiteral("sleep-timer")),
                                      std::chrono::seconds(1), SleepTimer::kMaxLength, &error);
        if (!o.sleepTimer) {
            parser.fail(error);
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("fade"))) {
        o.fade = durationOption("--fade", parser.value(QStringLiteral("fade")), std::chrono::seconds(0),
                                SleepTimer::kMaxFade, &error);
        if (!o.fade) {
            parser.fail(error);
            return std::nullopt;
        }
    }
    return o;
}

} // namespace app
