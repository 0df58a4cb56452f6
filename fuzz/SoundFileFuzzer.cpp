// SPDX-License-Identifier: MIT
// Any bytes as a sound file in the samples folder or as detect's input: opened
// with SoundFileDecoder at each rate and channel count the program decodes at,
// read to the end (or a bound), rewound and read again. A file is refused or
// decoded; nothing it holds may crash, hang or make the decoder hand out more
// than it was asked for.
#include "fuzz/ScratchFolder.h"
#include "platform/sndfile/SoundFileDecoder.h"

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
            std::fprintf(stderr, "decoder wrote past the %zu frames asked for (%zu)\n", kBlock, n);
            std::abort();
        }
        if (n == 0)
            break;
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
            std::fprintf(stderr, "a refused file without a reason\n");
            std::abort();
        }
        return 0;
    }
    std::vector<float> out(kBlock * size_t(use.channels) + 1);
    const size_t first = readAll(*decoder, out, use.channels);
    if (decoder->rewind()) {
        const size_t again = readAll(*decoder, out, use.channels);
        // The same file read twice gives the same length, unless a read failed on the way.
        if (again != first && !decoder->failed() && first < kMostFrames && again < kMostFrames) {
            std::fprintf(stderr, "first read gave %zu frames, the second %zu\n", first, again);
            std::abort();
        }
    }
    return 0;
}
