// SPDX-License-Identifier: MIT
#include "app/PlayOptions.h"

#include "app/CommandParser.h"
#include "app/Duration.h"
#include "media/SleepTimer.h"

#include <string>

namespace app {

// The usage line that parse builds for CommandParser is "Usage: noisebed " followed by this
// synopsis and a newline.
const char* const PlayOptions::kSynopsis = "play [--balance X] [--seed S] [--sleep-timer D [--fade D]]";

// Given whole to CommandParser with that usage line; --verbose and --help appear here but not in
// kSynopsis, and --verbose comes from addVerboseOption.
const char* const PlayOptions::kHelp =
    "Usage: noisebed play [--balance X] [--seed S] [--sleep-timer D [--fade D]]\n"
    "\n"
    "Plays the main sound of noisebed on the sound server, without a window, until Ctrl-C or\n"
    "SIGTERM: the noise bed (pink at first, then switching at random between white and pink)\n"
    "with the sample chain over it. It stops with a short fade and exits with status 0.\n"
    "\n"
    "  --balance X  -1 (samples silent) .. 0 (both full, the default) .. +1 (noise silent),\n"
    "               in decimal digits (-0.5)\n"
    "  --seed S     a whole number in decimal digits: the same seed gives the same choices of\n"
    "               colour and sample\n"
    "  --sleep-timer D  after D of sound, fades out and exits with status 0 by itself\n"
    "               (D: 90, 90s, 30m, 1h30m; up to 24h)\n"
    "  --fade D     the sleep timer's fade length, 0 to 10m (60s by default)\n"
    "  --verbose    the program's log on stderr too, not only in the systemd journal\n"
    "  --help       this text\n"
    "\n"
    "On a terminal one line tells what plays, updated in place: the colour of the noise now,\n"
    "and the sleep timer's time left.\n"
    "\n"
    "The desktop's media keys and media panel can pause it and play it again. With a noisebed\n"
    "window already open, the window plays instead and this command says so and exits.\n"
    "Without a sound server or an output device it exits with status 2.\n";

std::optional<int> PlayOptions::parse(int argc, char** argv, PlayOptions* o)
{
    CommandParser parser("noisebed play", std::string("Usage: noisebed ") + kSynopsis + "\n", kHelp);
    parser.addOption({QStringLiteral("balance")}, QStringLiteral("X"));
    parser.addOption({QStringLiteral("seed")}, QStringLiteral("S"));
    parser.addOption({QStringLiteral("sleep-timer")}, QStringLiteral("D"));
    parser.addOption({QStringLiteral("fade")}, QStringLiteral("D"));
    parser.addVerboseOption();
    // Options are read into *o only after the whole command line has parsed. Each read below
    // returns at its first failure, so *o may be left partly filled when a status comes back.
    if (auto status = parser.parse(argc, argv))
        return status;
    if (auto status = parser.readBalance(&o->balance))
        return status;
    if (auto status = parser.readSeed(&o->seed))
        return status;
    // Shared by both durations: durationOption fills it when it gives nothing, and the message
    // goes to parser.fail, whose result is returned as the exit status.
    std::string error;
    if (parser.isSet(QStringLiteral("sleep-timer"))) {
        // The sleep timer must last at least one second and at most SleepTimer::kMaxLength, so a
        // length of zero is refused. An unset option leaves sleepTimer empty.
        o->sleepTimer = durationOption("--sleep-timer", parser.value(QStringLiteral("sleep-timer")),
                                       std::chrono::seconds(1), SleepTimer::kMaxLength, &error);
        if (!o->sleepTimer)
            return parser.fail(error);
    }
    if (parser.isSet(QStringLiteral("fade"))) {
        // Unlike the timer, a fade of zero is accepted because the floor is 0 ms. It is read
        // whether or not --sleep-timer is given, and it stays empty when absent.
        o->fade = durationOption("--fade", parser.value(QStringLiteral("fade")), std::chrono::milliseconds(0),
                                 SleepTimer::kMaxFade, &error);
        if (!o->fade)
            return parser.fail(error);
    }
    // No status: the command goes on with *o filled.
    return std::nullopt;
}

} // namespace app
