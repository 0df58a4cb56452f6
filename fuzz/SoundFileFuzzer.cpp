// SPDX-License-Identifier: MIT
// Any bytes as a sound file in the samples folder or as detect's input: opened
// with SoundFileDecoder at each rate and channel count the program decodes at,
// read to the end (or a bound), rewound and read again. The file lives in
// memory (fuzz::MemoryFile) and is opened by its path, as the program opens
// one. A file is refused with a reason or decoded within the decoder's limits:
// a file it takes has a rate of 8 to 384 kHz, 1 to 8 channels and 10 ms or
// more; it never hands out more frames than asked for, nor more than the file
// holds at the output rate, nor a sample that is not a number or lies past
// its loudest; and the heap it takes stays under a bound whatever the header
// promises (a decoder reads a block at a time).
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"
#include "fuzz/MemoryFile.h"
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
// The decoder keeps samples past full scale up to 80 dB over it (10000); resampled, a run of them at full
// swing rings past that by up to the filter's summed taps (one and a half times was found).
constexpr float kLoudest = 10000.0f * 4.0f;
// libsndfile's codecs (FLAC, Vorbis, Opus, MPEG) and libsoxr's filters included.
constexpr size_t kMostHeap = size_t(32) << 20;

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
            if (!std::isfinite(out[i]) || std::abs(out[i]) > kLoudest) {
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
    const std::string path = fuzz::MemoryFile::write("sound", data, size);
    fuzz::HeapBound heap("SoundFileDecoder", kMostHeap);
    platform::Error error;
    auto decoder = platform::sndfile::SoundFileDecoder::open(path, use.rate, use.channels, &error);
    if (!decoder) {
        if (error.localizedDescription.empty()) {
            fuzz::fault("a refused file without a reason");
        }
        return 0;
    }
    if (decoder->fileRate() < 8000 || decoder->fileRate() > 384000 || decoder->fileChannels() < 1
        || decoder->fileChannels() > 8 || decoder->fileFrames() < decoder->fileRate() / 100)
        fuzz::fault("a file past the decoder's limits was taken: " + std::to_string(decoder->fileRate()) + " Hz, "
                    + std::to_string(decoder->fileChannels()) + " channels, "
                    + std::to_string(decoder->fileFrames()) + " frames");
    std::vector<float> out(kBlock * size_t(use.channels) + 1);
    const size_t first = readAll(*decoder, out, use.channels);
    // No more than the file holds, at the output rate (a frame of rounding each way).
    const double most = double(decoder->fileFrames()) * use.rate / decoder->fileRate() + 2.0;
    if (double(first) > most)
        fuzz::fault(std::to_string(first) + " frames out of a file of " + std::to_string(decoder->fileFrames())
                    + " at " + std::to_string(decoder->fileRate()) + " Hz");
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
