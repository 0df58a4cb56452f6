// SPDX-License-Identifier: MIT
// Any bytes as a take whose write failed half-way, handed to WavHeader::repair.
// A repair keeps every byte it does not mend (only the two size fields change
// and a partial frame's tail goes) and leaves sizes that agree with the file; a
// file it cannot repair is left exactly as it was.
#include "fuzz/Fault.h"
#include "fuzz/ScratchFolder.h"
#include "platform/sndfile/WavHeader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint32_t le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16
        | uint32_t(uint8_t(s[at + 3])) << 24;
}

[[noreturn]] void fault(const char* what)
{
    fuzz::fault(std::string("WavHeader::repair: ") + what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string before(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::ScratchFolder::write("take.wav", data, size);
    const bool repaired = platform::sndfile::WavHeader::repair(path);
    const std::string after = fuzz::ScratchFolder::read(path);
    if (!repaired) {
        if (after != before)
            fault("a file it could not repair was changed");
        return 0;
    }
    if (after.size() > before.size() || after.size() < 12)
        fault("the repaired file grew, or lost its header");
    if (le32(after, 4) != after.size() - 8)
        fault("the RIFF size does not match the file");
    // Only the RIFF size and one data size field may differ from the bytes that stay.
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i] && (i < 4 || i >= 8))
            ++changed;
    if (changed > 4)
        fault("bytes other than the two size fields changed");
    return 0;
}
