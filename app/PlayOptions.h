// SPDX-License-Identifier: MIT
#pragma once
// PlayOptions: the arguments of `noisebed play`, read strictly (see
// CommandParser, Numbers and Duration). An option of play is declared, read and
// described here, and kept in a field.
#include <chrono>
#include <cstdint>
#include <optional>

namespace app {

struct PlayOptions {
    double balance = 0;
    std::optional<uint64_t> seed;
    std::optional<std::chrono::milliseconds> sleepTimer;
    std::optional<std::chrono::milliseconds> fade;

    static const char* const kSynopsis;
    static const char* const kHelp;

    // Reads argv[1..] (argv[0] is "play") into *options. Returns an exit status
    // when the command should stop now: 0 after --help, 2 after a mistake,
    // already reported on stderr.
    static std::optional<int> parse(int argc, char** argv, PlayOptions* options);
};

} // namespace app
