// SPDX-License-Identifier: MIT
// Makes 600 s of pink noise at 44100 Hz through the generator's own fill, buffer
// by buffer as the stream does, for compare-sox.sh to time against SoX doing the
// same. The samples are thrown away, as SoX's null output does; with a path as
// argument they are written there instead.
#include "noise/NoiseGenerator.h"

#include <algorithm>
#include <cstdio>
#include <vector>

struct NoiseGeneratorProbe {
    static void holdColour(NoiseGenerator& g)
    {
        g.samplesCounter = 0;
        g.nextNoiseTypeChange = 0xFFFFFFFFu;
    }
};

int main(int argc, char** argv)
{
    std::FILE* out = nullptr;
    if (argc > 1 && !(out = std::fopen(argv[1], "wb"))) {
        std::perror(argv[1]);
        return 1;
    }
    constexpr uint64_t kTotal = 600ull * 44100ull;
    constexpr uint32_t kFrames = 4096;
    NoiseGenerator g;
    g.setVolume(1.0);
    g.setType(2);
    std::vector<float> memory(kFrames);
    platform::AudioQueueBuffer buffer;
    buffer.mAudioData = memory.data();
    float peak = 0.0f; // read back, so the fills cannot be left out
    for (uint64_t done = 0; done < kTotal;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kFrames, kTotal - done));
        buffer.mAudioDataBytesCapacity = n * 4;
        NoiseGeneratorProbe::holdColour(g);
        g._processBuffer(&buffer);
        peak = std::max(peak, memory[done % n]);
        if (out && std::fwrite(memory.data(), 4, n, out) != n) {
            std::perror(argv[1]);
            return 1;
        }
        done += n;
    }
    if (out)
        std::fclose(out);
    std::printf("600 s of pink, peak %.3f\n", static_cast<double>(peak));
    return 0;
}
