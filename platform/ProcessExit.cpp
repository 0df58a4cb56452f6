// SPDX-License-Identifier: MIT
#include "platform/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

void leaveProcess(int status)
{
    // Flushes all output streams, because _Exit skips stdio flushing and static destructors.
    std::fflush(nullptr);
    std::_Exit(status);
}
