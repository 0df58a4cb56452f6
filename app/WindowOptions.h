// SPDX-License-Identifier: MIT
#pragma once
// WindowOptions: what `noisebed [options]` (no command) hands to the window. An
// option of the window is declared in declare(), read in read(), kept in a field
// here, and shown in kSynopsis and kHelp.
#include <chrono>
#include <optional>

namespace app {

class CommandParser;

struct WindowOptions {
    // Added to the usage line after "noisebed [--help] [--version]".
    static constexpr const char* kSynopsis = " [--sleep-timer D] [--fade D]";
    // Lines added under "Options:" in `noisebed --help`.
    static constexpr const char* kHelp =
        "  --sleep-timer D  opens the window with the sleep timer set to D: after D of main sound\n"
        "                   it fades out and stops (D: 90, 90s, 30m, 1h30m; up to 24h)\n"
        "  --fade D         the sleep timer's fade length, 0 to 10m (60s unless chosen before)\n";

    // The sleep timer's length and fade for this run, when given.
    std::optional<std::chrono::milliseconds> sleepTimer;
    std::optional<std::chrono::milliseconds> fade;

    // Declares the window's options on the parser.
    static void declare(CommandParser& parser);
    // Reads them once the parser has parsed; nothing (after reporting the
    // mistake on one line) when a value is wrong.
    static std::optional<WindowOptions> read(const CommandParser& parser);
};

} // namespace app
