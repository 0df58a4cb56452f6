// SPDX-License-Identifier: MIT
#pragma once
// WindowOptions: what `noisebed [options]` (no command) hands to the window. An
// option of the window is declared in declare(), read in read(), kept in a field
// here, and shown in kSynopsis and kHelp.
#include <optional>

namespace app {

class CommandParser;

struct WindowOptions {
    // Added to the usage line after "noisebed [--help] [--version]".
    static constexpr const char* kSynopsis = "";
    // Lines added under "Options:" in `noisebed --help`.
    static constexpr const char* kHelp = "";

    // Declares the window's options on the parser.
    static void declare(CommandParser& parser);
    // Reads them once the parser has parsed; nothing (after reporting the
    // mistake on one line) when a value is wrong.
    static std::optional<WindowOptions> read(const CommandParser& parser);
};

} // namespace app
