// SPDX-License-Identifier: MIT
// What forcing a take to disk costs the main thread, where takes are written:
// ten seconds of a take (2 channels, 8000 Hz, 16-bit, in the capture's 100 ms
// blocks) are written, then flushed (header, then fdatasync), and only the
// flush is timed. It runs in the temporary folder; point TMPDIR at the disk the
// takes live on to measure that one.
#include "platform/sndfile/WavFileWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void BM_TakeFlushEveryTenSeconds(benchmark::State& state)
{
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "noisebed-flush-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    platform::Error error;
    auto writer = platform::sndfile::WavFileWriter::create(
        dir / "take.wav", {8000, 2, platform::sndfile::WavFileWriter::Sample::Int16}, platform::WriteMode::InPlace,
        &error);
    if (!writer) {
        state.SkipWithError(error.localizedDescription.c_str());
        return;
    }
    // The clock's own flushes would muddle the figure: this one times them by hand.
    writer->setSyncInterval(std::chrono::nanoseconds::max());
    std::vector<int16_t> block(800 * 2);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>((i * 40503) % 65536 - 32768);
    double longest = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            writer->write(block.data(), 800, &error);
        const auto start = std::chrono::steady_clock::now();
        if (!writer->flush(&error))
            state.SkipWithError(error.localizedDescription.c_str());
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, took);
        state.SetIterationTime(took);
    }
    // The longest single flush: how long the main thread can be held at worst.
    state.counters["longest_ms"] = longest * 1000;
    writer->discard();
    fs::remove_all(dir);
}
BENCHMARK(BM_TakeFlushEveryTenSeconds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)
    ->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
