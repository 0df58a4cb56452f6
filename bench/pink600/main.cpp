// SPDX-License-Identifier: MIT
// Makes 600 s of pink noise at 44100 Hz through the generator's own fill, 4096
// frames at a time as the stream does, for compare-sox.sh to time against SoX
// doing the same. The samples are thrown away, as SoX's null output does; with a
// path as argument they are written there instead.
#include "noise/NoiseFill.h"
#include "platform/Random.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    std::FILE* out = nullptr;
    if (argc > 1 && !(out = std::fopen(argv[1], "wb"))) {
        std::perror(argv[1]);
        return 1;
    }
    constexpr uint64_t kTotal = 600ull * 44100ull;
    constexpr uint32_t kFrames = 4096;
    constexpr float kGain = 0.33f; // volume 1.0, as the application plays
    // Five rows from rest and a fresh seed, as the generator starts.
    int32_t rows[noise::kMaxPinkRows] = {};
    noise::FillState state;
    state.pinkRows = rows;
    noise::resetPink(state, 5);
    state.random = platform::arc4random() << 3;
    std::vector<float> memory(kFrames);
    float peak = 0.0f; // read back, so the fills cannot be left out
    for (uint64_t done = 0; done < kTotal;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kFrames, kTotal - done));
        noise::fillPink(state, memory.data(), n, kGain);
        peak = std::max(peak, memory[done % n]);
        if (out && std::fwrite(memory.data(), 4, n, out) != n) {
            std::perror(argv[1]);
            return 1;
        }
        done += n;
    }
    if (out && std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("600 s of pink, peak %.3f\n", static_cast<double>(peak));
    return 0;
}
