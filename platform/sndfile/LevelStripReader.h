// SPDX-License-Identifier: MIT
#pragma once
// The small level picture of a take in the records list, and its length: the
// file is read a block at a time with libsndfile, the level of each 100 ms
// window measured, and the loudest of each of a fixed number of equal stretches
// kept. Any file in the store is read, not only the recorder's own, so its
// header is held to the limits of every sound file (SoundFileDecoder::
// outsideLimits) before anything is allocated: memory is fixed whatever the
// file claims, and a file whose length libsndfile cannot tell (a cut Ogg
// stream) is read through once to count its frames. Nothing escapes read():
// a failure of any kind, an allocation included, is a file that cannot be read.
// Plain C++, safe to run on a worker thread (nothing is shared between calls).
#include "platform/Error.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::sndfile {

class LevelStripReader {
public:
    struct Strip {
        // columns values in dBFS (-100 for silence); empty for a take with no frames.
        std::vector<float> levels;
        // The sound the file holds, as far as it could be read (not what its header claims).
        double seconds = 0;
    };
    // False, with *error and an empty strip, when the file cannot be read or is
    // outside the limits.
    static bool read(const std::string& path, size_t columns, Strip* strip, platform::Error* error) noexcept;
    // The levels alone.
    static bool read(const std::string& path, size_t columns, std::vector<float>* levels,
                     platform::Error* error) noexcept;
};

} // namespace platform::sndfile
