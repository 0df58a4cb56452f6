// SPDX-License-Identifier: MIT
#pragma once
// Repair of a WAV file's header after a write failed half-way (a full disk, the
// size limit): the RIFF and data sizes are made to agree with what is on disk and
// a trailing partial frame is trimmed, so the take keeps every whole frame it got.
// Plain file I/O on the caller's thread; nothing is kept between calls.
#include <string>

namespace platform::sndfile {

class WavHeader {
public:
    // False when the file is not a plain RIFF WAVE file or cannot be rewritten.
    static bool repair(const std::string& path);
};

} // namespace platform::sndfile
