// SPDX-License-Identifier: MIT
#pragma once
// What the executable runs: the desktop application, and each command of
// CommandLine.cpp's list.
namespace app {
struct WindowOptions;
}

// The window; argc and argv go to the toolkit.
int runApplication(int argc, char** argv, const app::WindowOptions& options);
int runRender(int argc, char** argv);
int runDetect(int argc, char** argv);
int runClean(int argc, char** argv);
int runPlay(int argc, char** argv);
