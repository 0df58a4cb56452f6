// SPDX-License-Identifier: MIT
#pragma once
// The executable's command line: `noisebed [options]` opens the window,
// `noisebed COMMAND [arguments]` runs one of the commands listed in
// CommandLine.cpp. Everything that reads arguments goes through
// app::CommandParser, so a mistake is answered the same way everywhere. The
// executable's main() is this call alone, so every command can be driven and
// tested from the library.

// Runs what the arguments ask for; returns the process's exit status.
int runCommandLine(int argc, char** argv);
