// SPDX-License-Identifier: MIT
#pragma once
// The night listener's ear: finds the moments with sound in a stream of 16-bit
// frames and cuts them out as takes. It measures the level of every window of
// about 100 ms against an adaptive floor, a low percentile of the last minute of
// windows, so a steady sound (the noise bed heard through the microphone, a
// fan) becomes the floor and never counts as an event. An event starts when the
// level has stayed more than the threshold above the floor for 200 ms; its take
// begins 2 s earlier (from a ring of the frames just heard) and ends 4 s after
// the level last fell back. A take longer than the maximum is cut and goes on
// in a new take that starts on the very next frame.
//
// The level is measured on the sound high-passed at 50 Hz (fourth order): a
// draught, a passing lorry or a hand on the microphone swing the signal far
// below what anyone hears and must make no take, while a snore or a door's thud
// (80-400 Hz) keeps its whole level, which an A-weighting would take 10-20 dB
// off. The takes hold the sound as heard, unfiltered.
//
// The same detector runs live on the microphone and over a recording with
// `noisebed detect`, so both find the same takes. It is plain C++ without Qt or
// I/O: frames go in through process(), takes come out through the delegate as
// frame ranges and their frames. Every buffer is allocated in the constructor;
// process() allocates nothing. Single-threaded: the owner calls it from one
// thread and hears the delegate on that thread, inside process()/finish().
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SoundDetectorSettings {
    int sampleRate = 8000;
    int channels = 2;
    double thresholdDb = 12.0;    // how far above the floor a sound must be
    double windowSeconds = 0.1;   // one level measurement
    double floorSeconds = 60.0;   // how much history the floor looks at
    double floorPercentile = 0.1; // which low percentile of that history is the floor
    double minSoundSeconds = 0.2; // how long a sound must last to be an event
    double preRollSeconds = 2.0;  // how much of what came before a take keeps
    double hangSeconds = 4.0;     // how long a take goes on after the sound falls back
    double maxTakeSeconds = 600.0;
    double highPassHz = 50.0;     // the level ignores what lies below; 0: nothing filtered
};

// One take as the detector cut it, in frames of its input.
struct DetectedTake {
    int64_t startFrame = 0;
    int64_t frames = 0;
    int16_t peak = 0;       // largest absolute sample value in the take
    bool continues = false; // cut at the maximum length; the next take goes on from its end
    bool continued = false; // starts where a cut take ended
};

class SoundDetectorDelegate {
public:
    virtual ~SoundDetectorDelegate() = default;
    // A take starts at this input frame; its frames follow in takeFrames() calls.
    virtual void detectorTakeBegan(int64_t startFrame, bool continued) = 0;
    // The take's next frames, interleaved, in order, each frame exactly once.
    virtual void detectorTakeFrames(const int16_t* frames, size_t count) = 0;
    virtual void detectorTakeEnded(const DetectedTake& take) = 0;
    // Each measured window: its first frame, its level and the floor, in dBFS.
    virtual void detectorMeasured(int64_t /*startFrame*/, float /*levelDb*/, float /*floorDb*/) {}
};

class SoundDetector {
public:
    // Levels below this count as this; nothing quieter is told apart.
    static constexpr float kQuietestDb = -100.0f;

    SoundDetector(const SoundDetectorSettings& settings, SoundDetectorDelegate* delegate);
    SoundDetector(const SoundDetector&) = delete;
    SoundDetector& operator=(const SoundDetector&) = delete;

    // The next frames of the input, interleaved at settings().channels.
    void process(const int16_t* frames, size_t count);
    // The input has ended: a running take ends with the last frame.
    void finish();

    const SoundDetectorSettings& settings() const { return settings_; }
    bool inTake() const { return active_; }
    int64_t position() const { return pos_; }
    int windowFrames() const { return window_; }
    // The floor now, in dBFS (kQuietestDb before the first window).
    float floorDb() const;

private:
    static constexpr int kBinsPerDb = 4;
    static constexpr int kBins = static_cast<int>(-kQuietestDb) * kBinsPerDb + 1;

    void endWindow();
    void beginTake(int64_t startFrame, bool continued);
    void endTake(bool continues);
    // Passes the ring's frames [written_, upTo) to the running take.
    void writeThrough(int64_t upTo);
    int levelBin(double meanSquare) const;
    // The sample after the level's high-pass, for channel c.
    double highPass(int c, double x);

    SoundDetectorSettings settings_;
    SoundDetectorDelegate* delegate_;
    int channels_;
    int window_;           // frames per window
    int64_t minAbove_;     // windows above the floor that make an event
    int64_t preRoll_;      // frames
    int64_t hang_;         // frames
    int64_t maxTake_;      // frames
    double thresholdBins_;

    // Two biquad sections (Butterworth) per channel; direct form II transposed.
    struct Section {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    bool filtered_ = false;
    std::array<Section, 2> sections_ {};
    std::vector<std::array<double, 4>> state_; // per channel: z1, z2 of each section

    // The last frames heard, for the pre-roll: frame f sits at (f % ringFrames_).
    std::vector<int16_t> ring_;
    int64_t ringFrames_;

    // The floor's history: the level bins of the last windows and their histogram.
    std::vector<uint16_t> history_;
    size_t historyNext_ = 0;
    size_t historyCount_ = 0;
    std::array<uint32_t, kBins> histogram_ {};
    int floorBin_ = 0;

    int64_t pos_ = 0;         // frames received
    int64_t windowStart_ = 0; // first frame of the window being measured
    double windowSum_ = 0;    // sum of squared (high-passed) samples in it
    int64_t aboveRun_ = 0;    // windows in a row above the floor
    int64_t runStart_ = 0;    // first frame of that run

    bool active_ = false;
    DetectedTake take_;
    int64_t written_ = 0;    // frames of the input passed to takes so far (absolute)
    int64_t takeEnd_ = 0;    // the running take ends here unless the sound comes back
    int64_t lastTakeEnd_ = 0;
};
