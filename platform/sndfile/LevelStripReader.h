// SPDX-License-Identifier: MIT
#pragma once
// The small level picture of a take in the records list: the file is read a
// block at a time with libsndfile, the level of each 100 ms window measured,
// and the loudest of each of a fixed number of equal stretches kept. Any file
// in the store is read, not only the recorder's own: memory is fixed whatever
// the file's length, rate or channel count, and a file whose length libsndfile
// cannot tell (a cut Ogg stream) is read through once to count its frames.
// Plain C++, safe to run on a worker thread (nothing is shared between calls).
#include "platform/Error.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::sndfile {

class LevelStripReader {
public:
    // levels gets columns values in dBFS (-100 for silence), or stays empty for a
    // take with no frames. False, with *error, when the file cannot be read.
    static bool read(const std::string& path, size_t columns, std::vector<float>* levels, platform::Error* error);
};

} // namespace platform::sndfile
