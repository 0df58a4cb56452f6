// SPDX-License-Identifier: MIT
#pragma once
// RenderOptions: the arguments of `noisebed render`, read strictly (see
// CommandParser and Numbers). An option of the render is declared, read and
// described here, and kept in a field.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct RenderOptions {
    double seconds = 0;
    std::string output;
    double balance = 0;
    std::optional<uint64_t> seed;
    bool s16 = false;
    // The last part of the file that fades to silence (0: none).
    std::chrono::milliseconds fadeOut{0};

    static const char* const kSynopsis;
    static const char* const kHelp;

    // Reads argv[1..] (argv[0] is "render") into *options. Returns an exit
    // status when the command should stop now: 0 after --help, 2 after a
    // mistake, already reported on stderr.
    static std::optional<int> parse(int argc, char** argv, RenderOptions* options);
};

} // namespace app
