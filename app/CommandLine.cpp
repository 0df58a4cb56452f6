// SPDX-License-Identifier: MIT
// `noisebed render ...` renders the main sound to a file; `--help` and
// `--version` answer like any command; anything else starts the desktop
// application.
#include "app/CommandLine.h"

#include "app/Commands.h"

#include <cstdio>
#include <cstring>

namespace {

void printUsage(FILE* out)
{
    std::fputs("Usage: noisebed [--help] [--version]\n"
               "       noisebed render --seconds N --output FILE [--balance X] [--seed S] [--format f32|s16]\n"
               "\n"
               "Without arguments noisebed opens its window: a bed of white and pink noise with random\n"
               "samples over it, and a recorder for the microphone.\n"
               "`noisebed render --help` describes the offline renderer.\n",
               out);
}

} // namespace

int runCommandLine(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "render") == 0)
        return runRender(argc - 1, argv + 1);
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("noisebed %s\n", NOISEBED_VERSION);
        return 0;
    }
    return runApplication(argc, argv);
}
