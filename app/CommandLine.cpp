// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include "app/Command.h"
#include "app/CommandParser.h"
#include "app/Commands.h"
#include "app/WindowOptions.h"
#include "platform/Log.h"
#include "platform/qt/QtMessageLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace app {

namespace {

// The commands, in the order `noisebed --help` lists them. A new command is one
// line here: its name, usage line, summary and the function that runs it.
const Command kCommands[] = {
    {"render", "render --seconds N --output FILE [--balance X] [--seed S] [--format f32|s16] [--fade-out D]",
     "writes the main sound to a WAV file, without a window or a sound device", runRender},
    {"play", "play [--balance X] [--seed S] [--sleep-timer D [--fade D]]", "plays the main sound on the sound server without a window, until Ctrl-C",
     runPlay},
    {"detect", "detect INPUT --output-dir DIR [--reference PLAYED] [--start TIME] [--threshold-db X] [--timeline FILE.png] [--night]",
     "finds the sounds in a night's recording and writes each as a take", runDetect},
    {"clean", "clean INPUT --reference PLAYED --output OUT.wav",
     "takes the echo of what was played out of a recording made meanwhile", runClean},
};

// The window's usage line comes first with WindowOptions' synopsis appended, then one line per
// command in kCommands order.
std::string synopsis()
{
    std::string s = "Usage: noisebed [--help] [--version]" + std::string(WindowOptions::kSynopsis) + "\n";
    for (const Command& c : kCommands)
        s += std::string("       noisebed ") + c.synopsis + "\n";
    return s;
}

std::string help()
{
    std::string s = synopsis();
    s += "\n"
         "Without a command noisebed opens its window: a bed of white and pink noise with random\n"
         "samples over it, and a recorder for the microphone.\n"
         "\n"
         "Commands:\n";
    for (const Command& c : kCommands) {
        std::string name = c.name;
        // Pads each name to at least 10 characters so the summaries line up: "render" (6) becomes
        // 10 wide, while a 9-letter name gets 11, always at least two spaces.
        name.resize(std::max<size_t>(name.size() + 2, 10), ' ');
        s += "  " + name + c.summary + "\n";
    }
    s += "\n`noisebed COMMAND --help` describes a command.\n"
         "\n"
         "Options:\n"
         "  --help     this text\n"
         "  --version  the version of noisebed\n";
    s += WindowOptions::kHelp;
    s += "\n"
         "The window's log goes to stderr and to the systemd journal; a command's to the journal\n"
         "alone, so that its terminal shows only its own output (--verbose: stderr too).\n"
         "\n"
         "Environment:\n"
         "  NOISEBED_LOG=stderr   the log on stderr too, as --verbose does for a command\n"
         "  NOISEBED_LOG=journal  the log in the journal alone, the window's too\n";
    return s;
}

} // namespace

} // namespace app

int runCommandLine(int argc, char** argv)
{
    using namespace app;
    // A first argument that is not an option names a command.
    const bool command = argc > 1 && argv[1][0] != '-';
    // A command's terminal shows its own output, so its log goes to the journal
    // (with --verbose to stderr too); the window's goes to both.
    platform::setLogRoute(command ? platform::LogRoute::Journal : platform::LogRoute::JournalAndStderr);
    // The variable can override the route just set; a value it rejects is reported on stderr and
    // the program goes on.
    if (const char* route = std::getenv("NOISEBED_LOG"); !platform::applyLogRouteVariable(route))
        std::fprintf(stderr, "noisebed: NOISEBED_LOG takes \"stderr\" or \"journal\", not \"%s\"; ignored\n", route);
    // Done before any parsing, so toolkit messages from here on follow the route chosen above.
    platform::qt::routeQtMessagesToLog();
    if (command) {
        // Each command gets argv shifted by one, so its argv[0] is its own name, as Command::run
        // expects; the first exact match runs.
        for (const Command& c : kCommands)
            if (std::strcmp(argv[1], c.name) == 0)
                return c.run(argc - 1, argv + 1);
        // An unknown word is answered with the top-level usage and status 2.
        CommandParser top("noisebed", synopsis(), help());
        return top.failWithUsage(std::string("unknown command '") + argv[1] + "'");
    }

    // Without a command the top-level parser reads --version and the window's options and allows
    // no positional argument.
    CommandParser parser("noisebed", synopsis(), help());
    parser.addOption({QStringLiteral("version")});
    WindowOptions::declare(parser);
    if (auto status = parser.parse(argc, argv))
        return *status;
    // --version is answered before the window's options are read, so it prints even when they
    // would be refused.
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("noisebed %s\n", NOISEBED_VERSION);
        return 0;
    }
    const std::optional<WindowOptions> options = WindowOptions::read(parser);
    // read has already reported what was wrong, so only the status is returned.
    if (!options)
        return 2;
    // The original argc and argv go on to the toolkit.
    return runApplication(argc, argv, *options);
}
