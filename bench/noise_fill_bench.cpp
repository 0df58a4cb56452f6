// SPDX-License-Identifier: MIT
// The cost of one 4096-frame fill of each colour, beside std::fill of the same
// buffer as the floor any fill has to pay. BM_NoiseFill takes the vector paths
// where the processor has them, BM_NoiseFillPlain never does.
#include "noise/NoiseFill.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kFrames = 4096;
constexpr float kGain = 0.33f; // volume 1.0, as the application plays

using Fill = void (*)(noise::FillState&, float*, uint32_t, float);

// One colour's fill over a running state, set up as the generator sets up its own.
void runFills(benchmark::State& state, Fill fill, const char* label)
{
    int32_t rows[noise::kMaxPinkRows] = {};
    noise::FillState fillState;
    fillState.pinkRows = rows;
    noise::resetPink(fillState, 5);
    fillState.random = 0x12345678u << 3;
    std::vector<float> memory(kFrames);
    for (auto _ : state) {
        fill(fillState, memory.data(), kFrames, kGain);
        benchmark::DoNotOptimize(memory.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel(label);
}

void BM_NoiseFill(benchmark::State& state)
{
    switch (state.range(0)) {
    case 1: runFills(state, noise::fillWhite, "white"); break;
    case 2: runFills(state, noise::fillPink, "pink"); break;
    default: runFills(state, noise::fillBrown, "brown"); break;
    }
}
BENCHMARK(BM_NoiseFill)->Arg(1)->Arg(2)->Arg(3);

void BM_NoiseFillPlain(benchmark::State& state)
{
    if (state.range(0) == 1)
        runFills(state, noise::fillWhitePlain, "white");
    else
        runFills(state, noise::fillPinkPlain, "pink");
}
BENCHMARK(BM_NoiseFillPlain)->Arg(1)->Arg(2);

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
