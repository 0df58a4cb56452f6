// SPDX-License-Identifier: MIT
#pragma once
// The program's command line: which command runs (the window, `render`, ...)
// and the answers to --help and --version. The executable's main() is this call
// alone, so every command can be driven and tested from the library.
int runCommandLine(int argc, char** argv);
