// SPDX-License-Identifier: MIT
// Any bytes as a take in the store, read for its level strip in the records
// list (held in memory, opened by its path). A file is refused with a reason or
// gives exactly the columns asked for, each a level from -100 to 0 dBFS; the
// reader's memory is fixed whatever the file's length, rate or channel count,
// so its heap stays under a bound whatever the header claims.
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"
#include "fuzz/MemoryFile.h"
#include "platform/sndfile/LevelStripReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The records list asks for 48; the edges of the arithmetic are 0, 1 and more columns than windows.
    constexpr size_t kColumns[] = {48, 0, 1, 1000};
    const size_t columns = kColumns[size % 4];
    const std::string path = fuzz::MemoryFile::write("record_2015_03_07_14_05_09.wav", data, size);
    std::vector<float> levels;
    levels.reserve(columns);
    // The reader's own buffers are small; the bound is the libraries': libFLAC holds
    // a metadata block of up to 16 MiB (its 24-bit length) while a file opens, as
    // the decoder's target allows.
    fuzz::HeapBound heap("LevelStripReader", size_t(32) << 20);
    platform::Error error;
    if (!platform::sndfile::LevelStripReader::read(path, columns, &levels, &error)) {
        if (error.localizedDescription.empty() || !levels.empty()) {
            fuzz::fault("a refused take without a reason, or with levels");
        }
        return 0;
    }
    if (!levels.empty() && levels.size() != columns) {
        fuzz::fault(std::to_string(levels.size()) + " levels for " + std::to_string(columns) + " columns");
    }
    for (float level : levels) {
        if (!std::isfinite(level) || level < -100.0f || level > 0.01f) {
            fuzz::fault("a level of " + std::to_string(level) + " dBFS");
        }
    }
    return 0;
}
