// SPDX-License-Identifier: MIT
// The executable's entry point: everything the program does is in the nb_app library.
#include "app/CommandLine.h"

int main(int argc, char** argv)
{
    return runCommandLine(argc, argv);
}
