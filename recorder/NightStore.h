// SPDX-License-Identifier: MIT
#pragma once
// Where the nights' files live: "$XDG_STATE_HOME/noisebed/nights" (by default
// ~/.local/state/noisebed/nights), outside the recording store, so the records
// list and a file manager's view of the takes hold only takes. A night is named
// after the local second it began: night_YYYY_MM_DD_HH_MM_SS.night (with "_2",
// "_3", ... when two begin within one second). Plain POSIX; any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace NightStore {

// The folder, whether or not it exists; "" when neither XDG_STATE_HOME (an
// absolute path) nor HOME says where.
std::string folder();
// Makes the folder (and its parents) if needed; false and a reason otherwise.
bool makeFolder(std::string* why);
// The file name of a night that began at startMs (local time offset by utcOffsetSeconds).
std::string nameFor(int64_t startMs, int32_t utcOffsetSeconds);
// The first name from nameFor() that no file in folder has yet.
std::string unusedPath(const std::string& folder, int64_t startMs, int32_t utcOffsetSeconds);
// The nights' files in the folder, newest first, as full paths.
std::vector<std::string> list();
// The local time's offset from UTC at that moment, in seconds.
int32_t utcOffsetAt(int64_t ms);

} // namespace NightStore
