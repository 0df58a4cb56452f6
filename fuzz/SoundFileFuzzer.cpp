// SPDX-License-Identifier: MIT
// Any bytes as a sound file in the samples folder or as detect's input: opened
// with SoundFileDecoder at each rate and channel count the program decodes at,
// read to the end (or a bound), rewound and read again. A file is refused or
// decoded; nothing it holds may crash, hang, make the decoder hand out more
// than it was asked for, or reach the caller as a sample that is not a number.
#include "fuzz/Fault.h"
#include "fuzz/ScratchFolder.h"
#include "platform/sndfile/SoundFileDecoder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

// Where files are decoded: the live mix, the render's samples, detect's input.
struct Use {
    int rate;
    int channels;
};
constexpr Use kUses[] = {{48000, 2}, {44100, 1}, {8000, 2}};
// Enough to pass every branch of a file (resampler start, steady state, flush)
// without letting a file of long silence in a few bytes make a run slow.
constexpr size_t kMostFrames = 1 << 18;
constexpr size_t kBlock = 1000;

size_t readAll(platform::sndfile::SoundFileDecoder& decoder, std::vector<float>& out, int channels)
{
    size_t total = 0;
    // A guard word past the block the decoder may write into.
    constexpr float kGuard = 12345.0f;
    while (total < kMostFrames) {
        out[kBlock * size_t(channels)] = kGuard;
        const size_t n = decoder.read(out.data(), kBlock);
        if (n > kBlock || out[kBlock * size_t(channels)] != kGuard) {
            fuzz::fault("the decoder wrote past the frames asked for (" + std::to_string(n) + ")");
        }
        if (n == 0)
            break;
        // Whatever the file holds, what reaches the mix, the limiter or the detector is a number.
        for (size_t i = 0; i < n * size_t(channels); ++i) {
            if (!std::isfinite(out[i])) {
                fuzz::fault("the decoder handed out " + std::to_string(out[i]));
            }
        }
        total += n;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Use use = kUses[size % 3];
    const std::string path = fuzz::ScratchFolder::write("sound", data, size);
    platform::Error error;
    auto decoder = platform::sndfile::SoundFileDecoder::open(path, use.rate, use.channels, &error);
    if (!decoder) {
        if (error.localizedDescription.empty()) {
            fuzz::fault("a refused file without a reason");
        }
        return 0;
    }
    std::vector<float> out(kBlock * size_t(use.channels) + 1);
    const size_t first = readAll(*decoder, out, use.channels);
    if (decoder->rewind()) {
        const size_t again = readAll(*decoder, out, use.channels);
        // The same file read twice gives the same length, unless a read failed on the way.
        if (again != first && !decoder->failed() && first < kMostFrames && again < kMostFrames) {
            fuzz::fault("the first read gave " + std::to_string(first) + " frames, the second "
                        + std::to_string(again));
        }
    }
    return 0;
}
