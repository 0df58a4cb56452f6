// SPDX-License-Identifier: MIT
#pragma once
// Ends the process once everything of ours is closed, without running the
// destructors of static objects. Qt 6.4's PulseAudio engine is such a static, and
// tearing it down at exit can trip libpulse's assertions while its own thread
// still handles events, turning a clean quit into an abort. Every take and file
// must be closed before this is called; stdio is flushed here.
[[noreturn]] void leaveProcess(int status);
