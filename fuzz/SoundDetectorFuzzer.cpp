// SPDX-License-Identifier: MIT
// Any bytes as the night listener's input and settings: the first bytes choose
// the settings (rate, channels, threshold, window, floor, pre-roll, hang, the
// longest take, the high-pass) and how the stream is fed, the rest are 16-bit
// frames, repeated at gains the bytes choose so that a short input makes a
// night of loud and quiet stretches. The detector must hand every frame of a
// take over exactly once, in order, as heard; takes never overlap, a cut take
// goes on from the very next frame, none passes the longest length, each one's
// peak is its loudest sample, every level is a number within range, a take
// still running at the end ends with the last frame, and process() and finish()
// allocate nothing.
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"
#include "recorder/SoundDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Called inside process(), where nothing may allocate: the counting stops before the report is made.
[[noreturn]] void fault(const char* what, long long a = 0, long long b = 0)
{
    fuzz::HeapBound::stop();
    fuzz::fault("SoundDetector: " + std::string(what) + " (" + std::to_string(a) + ", " + std::to_string(b) + ")");
}

// The stream the detector hears: the input's frames over and over, each pass at its own gain.
struct Stream {
    std::vector<int16_t> frames; // interleaved
    std::vector<float> gains;
    size_t channels = 1;
    size_t length = 0; // frames in one pass

    int16_t at(int64_t frame, size_t channel) const
    {
        const auto pass = size_t(frame) / length;
        const float v = float(frames[(size_t(frame) % length) * channels + channel]) * gains[pass];
        return int16_t(std::clamp(v, -32768.0f, 32767.0f));
    }
    int64_t total() const { return int64_t(length * gains.size()); }
};

// Checks what the detector says against the stream; allocates nothing, as process() may not.
class Checker : public SoundDetectorDelegate {
public:
    Checker(const Stream& stream, int64_t maxTake) : stream_(stream), maxTake_(maxTake) {}

    void detectorTakeBegan(int64_t startFrame, bool continued) override
    {
        if (inTake_)
            fault("a take began inside another");
        if (startFrame < lastEnd_ || startFrame < 0 || startFrame > heard_)
            fault("a take began before the last one ended, or before frame 0, or ahead of what was heard",
                  startFrame, lastEnd_);
        if (continued != lastContinues_ || (continued && startFrame != lastEnd_))
            fault("a continued take does not start where the cut one ended");
        inTake_ = true;
        start_ = startFrame;
        next_ = startFrame;
        peak_ = 0;
    }
    void detectorTakeFrames(const int16_t* frames, size_t count) override
    {
        if (!inTake_ || count == 0)
            fault("frames outside a take, or none");
        if (next_ + int64_t(count) > heard_)
            fault("frames handed over before they were heard");
        for (size_t f = 0; f < count; ++f)
            for (size_t c = 0; c < stream_.channels; ++c) {
                const int16_t v = frames[f * stream_.channels + c];
                if (v != stream_.at(next_ + int64_t(f), c))
                    fault("a frame of a take is not the frame heard", next_ + int64_t(f), v);
                peak_ = std::max(peak_, std::abs(int(v)));
            }
        next_ += int64_t(count);
        if (next_ - start_ > maxTake_)
            fault("a take longer than the longest");
    }
    void detectorTakeEnded(const DetectedTake& take) override
    {
        if (!inTake_ || take.startFrame != start_ || take.frames != next_ - start_)
            fault("a take ended with another start or length than it was handed over with");
        if (take.frames <= 0 || take.frames > maxTake_)
            fault("a take of no frames or more than the longest", take.frames, maxTake_);
        if (take.peak != std::min(peak_, 32767))
            fault("a take's peak is not its loudest sample", take.peak, peak_);
        if (take.continues && take.frames != maxTake_)
            fault("a take cut before the longest length");
        inTake_ = false;
        lastEnd_ = next_;
        lastContinues_ = take.continues;
        ++takes_;
    }
    void detectorMeasured(int64_t, float levelDb, float floorDb) override
    {
        // Full scale is 0 dBFS; the high-pass may ring a few dB over it.
        if (!std::isfinite(levelDb) || levelDb < SoundDetector::kQuietestDb || levelDb > 12.0f
            || !std::isfinite(floorDb) || floorDb < SoundDetector::kQuietestDb || floorDb > 12.0f)
            fault("a level or floor out of range (dBFS x 100)", std::llround(levelDb * 100), std::llround(floorDb * 100));
    }

    void heard(int64_t frames) { heard_ = frames; }
    bool inTake() const { return inTake_; }
    int64_t lastEnd() const { return lastEnd_; }
    int takes() const { return takes_; }

private:
    const Stream& stream_;
    int64_t maxTake_;
    int64_t heard_ = 0;
    bool inTake_ = false;
    int64_t start_ = 0;
    int64_t next_ = 0;
    int peak_ = 0;
    int64_t lastEnd_ = 0;
    bool lastContinues_ = false;
    int takes_ = 0;
};

constexpr size_t kHeader = 14;
// A night at most this long (frames at the detector's rate), so a run stays short.
constexpr int64_t kMostFrames = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader + 2)
        return 0;
    constexpr int kRates[] = {8000, 16000, 44100, 48000};
    SoundDetectorSettings s;
    s.sampleRate = kRates[data[0] % 4];
    s.channels = 1 + (data[0] >> 2) % 2;
    s.thresholdDb = 1.0 + data[1] * 59.0 / 255.0; // detect's --threshold-db: 1 to 60
    s.windowSeconds = 0.01 + data[2] / 255.0 * 0.3;
    s.floorSeconds = 0.1 + data[3] / 4.0;
    s.floorPercentile = data[4] / 255.0;
    s.minSoundSeconds = data[5] / 100.0;
    s.preRollSeconds = data[6] / 50.0;
    s.hangSeconds = data[7] / 25.0;
    s.maxTakeSeconds = 0.05 + data[8] / 10.0;
    s.highPassHz = data[9] % 4 == 0 ? 0.0 : data[9] * 2.0;
    const size_t passes = 1 + data[10] % 64;
    const size_t chunkBase = 1 + (data[11] | data[12] << 8) % 4096;
    const uint8_t gainSeed = data[13];

    Stream stream;
    stream.channels = size_t(s.channels);
    const size_t samples = (size - kHeader) / 2 / stream.channels * stream.channels;
    if (samples == 0)
        return 0;
    stream.frames.resize(samples);
    for (size_t i = 0; i < samples; ++i)
        stream.frames[i] = int16_t(data[kHeader + 2 * i] | data[kHeader + 2 * i + 1] << 8);
    stream.length = samples / stream.channels;
    // Gains from silence to loud, in an order the bytes choose.
    uint32_t g = gainSeed * 2654435761u + 1;
    for (size_t p = 0; p < passes && int64_t((p + 1) * stream.length) <= kMostFrames; ++p) {
        g = g * 1664525u + 1013904223u;
        const int step = int(g >> 28); // 0..15
        stream.gains.push_back(step == 0 ? 0.0f : std::pow(10.0f, float(step - 12) / 4.0f));
    }
    if (stream.gains.empty())
        return 0;

    const int64_t maxTake = std::max<int64_t>(
        std::max<int64_t>(1, std::llround(s.windowSeconds * s.sampleRate)), std::llround(s.maxTakeSeconds * s.sampleRate));
    Checker checker(stream, maxTake);
    SoundDetector detector(s, &checker);
    std::vector<int16_t> block(4096 * stream.channels);

    fuzz::HeapBound none("SoundDetector::process", 0, 0);
    const int64_t total = stream.total();
    int64_t at = 0;
    uint32_t r = chunkBase;
    while (at < total) {
        r = r * 1103515245u + 12345u;
        const auto n = size_t(std::min<int64_t>(total - at, 1 + int64_t((r >> 8) % chunkBase)));
        for (size_t f = 0; f < n; ++f)
            for (size_t c = 0; c < stream.channels; ++c)
                block[f * stream.channels + c] = stream.at(at + int64_t(f), c);
        checker.heard(at + int64_t(n));
        detector.process(block.data(), n);
        at += int64_t(n);
        if (detector.position() != at)
            fault("the position is not the frames heard");
    }
    const bool running = detector.inTake();
    detector.finish();
    if (detector.inTake() || checker.inTake())
        fault("a take still runs after the end");
    if (running && checker.lastEnd() != total)
        fault("the last take did not end with the last frame");
    return 0;
}
