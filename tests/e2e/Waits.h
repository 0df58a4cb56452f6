// SPDX-License-Identifier: MIT
#pragma once
// Small helpers of the end-to-end tests: ending a child process, waiting on a condition with a
// deadline, and reading what the program left on disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class QProcess;

namespace e2e {

// Asks a child process to end (SIGTERM), kills it when it has not within 5 s.
void stopProcess(QProcess& process);

// Asks condition every 50 ms until it holds (true) or ms have passed (false).
bool waitFor(const std::function<bool()>& condition, int ms);

// The one entry's name in folder; "" when it holds none or several.
std::string onlyEntry(const std::filesystem::path& folder);
std::uintmax_t fileSize(const std::filesystem::path& path);

struct WavInfo {
    bool valid = false;
    int channels = 0;
    int rate = 0;
    std::int64_t frames = 0;
};
// What libsndfile reads of the file: invalid when it cannot open it as a WAV.
WavInfo wavInfo(const std::filesystem::path& path);
std::int64_t wavFrames(const std::filesystem::path& path);

} // namespace e2e
