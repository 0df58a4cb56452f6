// SPDX-License-Identifier: MIT
#pragma once
// fuzz::MemoryFile: an input held as an anonymous in-memory file (memfd) that
// the readers open by a path, "/proc/self/fd/N", exactly as they open a file
// the user named: stat, open, read, seek all go through the kernel, but nothing
// touches a disk and no folder fills up. One file per name for the process,
// emptied and written again for each input.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class MemoryFile {
public:
    // The in-memory file called name, now holding the bytes; its path.
    static std::string write(const char* name, const uint8_t* data, size_t size);
};

} // namespace fuzz
