// SPDX-License-Identifier: MIT
#pragma once
// Command: one word after `noisebed` that runs something other than the window
// (`noisebed render ...`). The list of them is in CommandLine.cpp; a new command
// is a function that reads its arguments with a CommandParser, and one line there.

namespace app {

struct Command {
    const char* name;     // the word as typed: "render"
    const char* synopsis; // its usage line, without the leading "noisebed "
    const char* summary;  // what it does, for `noisebed --help`
    // argv[0] is the command's name, the rest its arguments; returns the exit status.
    int (*run)(int argc, char** argv);
};

} // namespace app
