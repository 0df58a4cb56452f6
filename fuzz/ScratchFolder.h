// SPDX-License-Identifier: MIT
#pragma once
// ScratchFolder: a private folder for one fuzzing process, on tmpfs when there
// is one, where each input is written as a file so the readers open it by path
// exactly as the program does. Made on first use, removed when the process
// ends normally (a crash leaves it for the reproducer's sake: it is small).
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class ScratchFolder {
public:
    // The process's folder.
    static const std::string& path();
    // Writes the bytes to <folder>/<name>, replacing what was there; returns the file's path.
    static std::string write(const std::string& name, const uint8_t* data, size_t size);
    // The whole content of a file, or "" when it cannot be read.
    static std::string read(const std::string& filePath);
};

} // namespace fuzz
