// SPDX-License-Identifier: MIT
// Any bytes as one of the two files `noisebed clean` and `detect --reference`
// read together: the played sound (the reference) beside a recording that
// holds its echo, or the recording beside that played sound. EchoCleaner opens
// both, aligns them and hands out the cleaned recording; whatever the hostile
// file holds (NaN, full scale, a rate of its own, a length of a few frames),
// that is a refusal with a reason or frames that are finite, and the heap the
// cleaner takes stays bounded (two decoders, the aligner's ring, the canceller).
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"
#include "app/EchoCleaner.h"
#include "fuzz/ScratchFolder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 8000;
// Bound on what one input may make the cleaner hand out, so a file of long
// silence in a few bytes keeps a run short.
constexpr size_t kMostFrames = 1 << 17;

void put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

std::string wav(const std::vector<int16_t>& samples)
{
    std::string s = "RIFF";
    put32(s, 36 + uint32_t(samples.size()) * 2);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 1);
    put32(s, kRate);
    put32(s, kRate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, uint32_t(samples.size()) * 2);
    for (int16_t v : samples)
        put16(s, uint16_t(v));
    return s;
}

std::string gPlayed, gRecording;

[[noreturn]] void fault(const std::string& what)
{
    fuzz::HeapBound::stop();
    fuzz::fault("EchoCleaner: " + what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Two seconds of played noise; the recording hears it 0.3 s late at a third, over a faint floor.
    std::vector<int16_t> played(2 * kRate), recording(3 * kRate);
    uint32_t noise = 3;
    for (auto& v : played) {
        noise = noise * 1664525u + 1013904223u;
        v = int16_t(int32_t(noise >> 16) - 32768) / 3;
    }
    for (size_t i = 0; i < recording.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const size_t delay = kRate * 3 / 10;
        const int echo = i >= delay && i - delay < played.size() ? played[i - delay] / 3 : 0;
        recording[i] = int16_t(echo + int32_t(noise >> 16) % 40 - 20);
    }
    const std::string p = wav(played), r = wav(recording);
    gPlayed = fuzz::ScratchFolder::write("played.wav", reinterpret_cast<const uint8_t*>(p.data()), p.size());
    gRecording = fuzz::ScratchFolder::write("night.wav", reinterpret_cast<const uint8_t*>(r.data()), r.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string hostile = fuzz::ScratchFolder::write("hostile", data, size);
    // Even sizes stand for the played sound, odd ones for the recording; clean works at the
    // recording's rate (48 kHz here, as a phone's), detect at 8 kHz stereo.
    const bool asReference = size % 2 == 0;
    const int rate = size % 4 < 2 ? kRate : 48000;
    const int channels = size % 4 < 2 ? 2 : 1;
    fuzz::HeapBound heap("EchoCleaner", size_t(96) << 20);
    platform::Error error;
    auto cleaner = app::EchoCleaner::open(asReference ? gRecording : hostile, asReference ? hostile : gRecording,
                                          rate, channels, &error);
    if (!cleaner) {
        if (error.localizedDescription.empty())
            fault("refused without a reason");
        return 0;
    }
    if (!cleaner->align([](double) { return true; })) {
        if (!cleaner->failed() || cleaner->failure().localizedDescription.empty())
            fault("alignment stopped without a reason");
        return 0;
    }
    if (const auto& a = cleaner->alignment(); a && (!std::isfinite(a->delaySeconds) || !std::isfinite(a->driftPpm)))
        fault("an alignment that is not a number");
    std::vector<float> out(1024 * size_t(channels));
    size_t total = 0;
    while (total < kMostFrames) {
        const size_t n = cleaner->read(out.data(), 1024);
        if (n == 0)
            break;
        for (size_t i = 0; i < n * size_t(channels); ++i)
            if (!std::isfinite(out[i]))
                fault("a cleaned sample that is not a number");
        total += n;
    }
    return 0;
}
