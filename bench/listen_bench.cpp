// SPDX-License-Identifier: MIT
// What LISTEN costs the main thread, in % of one core, alone and with our own
// sound playing: the night listener on the fake platform is fed as the live
// program feeds it, every 50 ms a capture of 400 microphone frames (8000 Hz
// stereo, 16-bit) and, with our sound, the block the output hands over (2205
// frames of 44100 Hz stereo float) through the service set's tap. The
// microphone hears a quiet room, or our sound (a stand-in for the main sound at
// balance 0.5) through a bedroom 60 ms after the output's latency report. The
// difference of the two is what the echo path costs live.
#include "recorder/HXListener.h"

#include "FakePlatform.h"
#include "echo/ReferenceLine.h"
#include "room/MainSound.h"
#include "room/Room.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kOutRate = 44100;
constexpr size_t kOutBlock = 2205; // 50 ms
constexpr size_t kMicBlock = 400;  // 50 ms
constexpr double kSeconds = 20.0;
constexpr double kLatency = 0.040;

struct Scene {
    std::vector<float> played; // 44100 Hz stereo
    std::vector<int16_t> mic;  // 8000 Hz stereo
};

Scene makeScene(bool play)
{
    // The room at 16 kHz (its tail is long), then read at the output's and the microphone's rates.
    constexpr int kRoomRate = 16000;
    Scene s;
    std::vector<float> mono = room::makeMainSound(kSeconds + 1, kRoomRate, 5);
    if (!play)
        std::fill(mono.begin(), mono.end(), 0.0f);
    room::RoomSettings r;
    r.rate = kRoomRate;
    r.delaySeconds = kLatency + 0.060;
    s.mic = room::stereo16(room::resampled(room::Room(r).heard(mono), kRoomRate, 8000, size_t(kSeconds * 8000)));
    echo::ReferenceLine played(mono.size() + 1);
    played.push(mono.data(), mono.size(), 0);
    std::vector<float> out(size_t(kSeconds * kOutRate));
    played.read(0.0, double(kRoomRate) / kOutRate, out.data(), out.size());
    s.played.resize(out.size() * 2);
    for (size_t i = 0; i < out.size(); ++i)
        s.played[2 * i] = s.played[2 * i + 1] = out[i];
    return s;
}

class NoReports : public HXListenerDelegate {
public:
    void listeningStateChangedToListening(bool) override {}
    void listeningTakeStateChangedToWriting(bool) override {}
    void listeningTookTake(const std::string&) override {}
    void listeningStatusChanged(const std::string&) override {}
};

// Arg 0: LISTEN alone; 1: with our sound playing.
void BM_Listen(benchmark::State& state)
{
    const bool play = state.range(0) != 0;
    const Scene scene = makeScene(play);
    fakes::FakePlatform platform;
    NoReports reports;
    HXListener listener(&reports);
    double now = 1000.0;
    listener.setClock([&now] { return now; });
    listener.start();
    fakes::FakeAudioInput* input = platform.inputs.last();
    const size_t blocks = size_t(kSeconds * 20);
    int64_t step = 0;
    // Half a minute first, so the canceller has settled as it has live.
    auto run = [&](size_t count) {
        for (size_t i = 0; i < count; ++i, ++step) {
            const size_t k = size_t(step) % blocks;
            now = 1000.0 + 0.05 * double(step);
            if (play)
                platform.playedTap.play(scene.played.data() + k * kOutBlock * 2, kOutBlock, 2, kOutRate,
                                        step * int64_t(kOutBlock), std::chrono::microseconds(40000));
            // The capture of the 50 ms before arrives 5 ms later.
            now += 0.005;
            if (step > 0) {
                const size_t m = size_t(step - 1) % blocks;
                input->capture(scene.mic.data() + m * kMicBlock * 2, kMicBlock);
            }
        }
    };
    run(blocks + blocks / 2);
    for (auto _ : state)
        run(blocks);
    listener.stop();
    // CPU seconds per second of sound, as % of one core.
    state.counters["core_pct"] =
        benchmark::Counter(double(state.iterations()) * kSeconds / 100.0, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
    state.SetLabel(play ? "with our sound" : "alone");
}
BENCHMARK(BM_Listen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
