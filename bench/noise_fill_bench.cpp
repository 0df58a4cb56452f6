// SPDX-License-Identifier: MIT
// The cost of one 4096-frame fill of each colour, beside std::fill of the same
// buffer as the floor any fill has to pay.
#include "noise/NoiseGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

struct NoiseGeneratorProbe {
    // Keeps the colour: a change would log a line and switch the type mid-run.
    static void holdColour(NoiseGenerator& g)
    {
        g.samplesCounter = 0;
        g.nextNoiseTypeChange = 0xFFFFFFFFu;
    }
};

namespace {

constexpr uint32_t kFrames = 4096;

void BM_NoiseFill(benchmark::State& state)
{
    NoiseGenerator g;
    g.setVolume(1.0);
    g.setType(static_cast<int32_t>(state.range(0)));
    std::vector<float> memory(kFrames);
    platform::AudioQueueBuffer buffer;
    buffer.mAudioData = memory.data();
    buffer.mAudioDataBytesCapacity = kFrames * 4;
    for (auto _ : state) {
        NoiseGeneratorProbe::holdColour(g);
        g._processBuffer(&buffer);
        benchmark::DoNotOptimize(memory.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel(state.range(0) == 1 ? "white" : state.range(0) == 2 ? "pink" : "brown");
}
BENCHMARK(BM_NoiseFill)->Arg(1)->Arg(2)->Arg(3);

void BM_StdFill(benchmark::State& state)
{
    std::vector<float> memory(kFrames);
    float value = 0.25f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        std::fill(memory.begin(), memory.end(), value);
        benchmark::DoNotOptimize(memory.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_StdFill);

} // namespace
