// SPDX-License-Identifier: MIT
// The sound detector's cost: how many seconds of 8 kHz stereo input it gets
// through per second of CPU (the goal for `noisebed detect` is 1000 times real
// time for the whole command), and what listening live adds to a core: the
// microphone's 50 ms buffers through the detector, reported as a percentage of
// one core for each second of sound heard.
#include "recorder/SoundDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kRate = 8000;

class NullDelegate : public SoundDetectorDelegate {
public:
    void detectorTakeBegan(int64_t, bool) override {}
    void detectorTakeFrames(const int16_t*, size_t count) override { frames += int64_t(count); }
    void detectorTakeEnded(const DetectedTake&) override { ++takes; }
    int64_t frames = 0;
    int takes = 0;
};

// A minute of a quiet room with a sound every 20 s, stereo 16-bit.
std::vector<int16_t> minuteOfNight()
{
    std::vector<int16_t> frames(size_t(60 * kRate) * 2);
    uint64_t state = 99;
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double t = double(i) / kRate;
        double x = 0.003 * (double(state >> 11) / double(1ULL << 53) * 2.0 - 1.0);
        if (std::fmod(t, 20.0) > 10.0 && std::fmod(t, 20.0) < 11.0)
            x += 0.2 * std::sin(2 * M_PI * 300 * t);
        frames[2 * i] = frames[2 * i + 1] = int16_t(std::lround(x * 32767));
    }
    return frames;
}

// The detector over input in 8192-frame blocks, as `noisebed detect` feeds it.
void BM_DetectorThroughput(benchmark::State& state)
{
    const std::vector<int16_t> minute = minuteOfNight();
    NullDelegate delegate;
    SoundDetector detector(SoundDetectorSettings {}, &delegate);
    const size_t frames = minute.size() / 2;
    for (auto _ : state) {
        for (size_t at = 0; at < frames; at += 8192)
            detector.process(minute.data() + 2 * at, std::min<size_t>(8192, frames - at));
    }
    const double seconds = double(state.iterations()) * 60.0;
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["takes"] = delegate.takes;
}
BENCHMARK(BM_DetectorThroughput)->Unit(benchmark::kMillisecond);

// Live listening: 50 ms buffers. core_percent is the share of one core that
// one second of listening costs.
void BM_ListeningLive(benchmark::State& state)
{
    const std::vector<int16_t> minute = minuteOfNight();
    NullDelegate delegate;
    SoundDetector detector(SoundDetectorSettings {}, &delegate);
    const size_t frames = minute.size() / 2;
    const size_t buffer = kRate / 20;
    for (auto _ : state) {
        for (size_t at = 0; at < frames; at += buffer)
            detector.process(minute.data() + 2 * at, std::min(buffer, frames - at));
    }
    const double heardSeconds = double(state.iterations()) * 60.0;
    // Rate of heard seconds per CPU second; its inverse, as a percentage, is the share of a core.
    state.counters["heard_s_per_cpu_s"] = benchmark::Counter(heardSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListeningLive)->Unit(benchmark::kMillisecond);

} // namespace
