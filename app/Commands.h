// SPDX-License-Identifier: MIT
#pragma once
// The two ways the executable runs: the desktop application, and the offline renderer.
int runApplication(int argc, char** argv);
int runRender(int argc, char** argv);
