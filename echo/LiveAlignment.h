// SPDX-License-Identifier: MIT
#pragma once
// LiveAlignment: while the night listener runs, where in the played sound the
// microphone's echo lies, found from the sound itself and kept up to date.
// The played blocks (mono, at the output's rate, by their positions) and the
// microphone (mono, at its rate) are fed as they come; stretch after stretch
// of the microphone (`windowSeconds`, at most every `everySeconds`) is matched
// with DelayFinder against the played sound at the microphone's rate,
// within `searchSeconds` either way of a coarse guess: the latency reports'
// delay, which jitters by several ms and misses whatever the sound takes
// outside the two streams, only centres the search.
//
// The matches make a line (delay and drift) fitted over the last
// `fitSeconds`. Every change of the alignment is a move of the canceller's
// reference, which it then has to learn again, so the line is held still
// while the fit stays within `holdSeconds` of it, now and `holdAheadSeconds`
// on: a match's scatter of a few microseconds does not make the reference
// creep, while a drift (a loopback or a USB microphone retuning its clock,
// tens of microseconds a second) is followed smoothly. A match further than
// `moveSeconds` off the line moves it only when the next one agrees: a path
// that really jumped (a sound server re-buffering) is followed after two
// stretches, a stray match never. Silence on either side, or a match that is
// not clear (`minStrength`), keeps what was found.
//
// Single-threaded (the listener's main thread). Nothing is allocated after
// construction; the search, three transforms of 32768 points, runs inside
// pushMicrophone() or pushReference() once per stretch.
#include "echo/Alignment.h"
#include "echo/DelayFinder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace echo {

struct LiveAlignmentSettings {
    int sampleRate = 8000;     // the microphone's
    int referenceRate = 44100; // the played sound's
    double windowSeconds = 2.0;
    double everySeconds = 2.0;
    double searchSeconds = 0.5; // either way of the guess
    double minStrength = 12.0;
    double moveSeconds = 0.00025; // a match this far off the line is a move (or a stray)
    double agreeSeconds = 0.0003; // two matches closer than this agree
    double fitSeconds = 10.0;     // the matches of this long back make the line
    double holdSeconds = 0.00002; // the line moves once the fit runs this far from it
    double holdAheadSeconds = 10.0;
    double maxDriftPpm = 300.0;
};

class LiveAlignment {
public:
    explicit LiveAlignment(const LiveAlignmentSettings& settings);

    // Played frames from this position of the played stream on.
    void pushReference(const float* mono, size_t count, int64_t position);
    // The played stream starts again from position 0: the old one no longer counts.
    void restartReference();
    // count microphone samples from position `position` (the owner's count,
    // the same the echo path uses); guessSeconds: the delay the latency reports
    // give just now, the centre of the search.
    void pushMicrophone(const float* mono, size_t count, int64_t position, double guessSeconds);

    // The delay and drift found so far; nothing before the first clear match.
    const std::optional<Alignment>& alignment() const { return alignment_; }
    // Counts every change of alignment(): the owner moves the canceller's reference when it changes.
    uint64_t changes() const { return changes_; }
    // Stretches matched so far, and the last match (its delay in seconds, its strength).
    uint64_t matches() const { return matches_; }
    double lastDelay() const { return lastDelay_; }
    double lastStrength() const { return lastStrength_; }

private:
    struct Point {
        double t;     // microphone seconds at the stretch's middle
        double delay; // seconds
    };
    void search();
    // Makes the played sound at the microphone's rate as far as the frames pushed allow.
    void decimate();
    void accept(const Point& p);
    double predicted(double t) const;
    void setAlignment(const Alignment& a);

    LiveAlignmentSettings s_;
    size_t window_;
    size_t reach_; // search reach either way, in microphone samples
    DelayFinder finder_;
    // The played sound at the microphone's rate, made as it arrives: a short
    // low-pass is plenty for the search and costs a fraction of reading each
    // stretch again through the canceller's line.
    double step_;        // played frames per microphone sample
    double scale_;
    double kernelReach_; // played frames either side
    std::vector<float> kernel_;
    std::vector<float> input_; // ring of the last played frames (a power of two)
    int64_t inputEnd_ = 0;
    std::vector<float> played_; // ring at the microphone's rate; sample n is played frame n * step_
    int64_t playedEnd_ = 0;
    std::vector<float> micWindow_;
    std::vector<float> refWindow_;
    size_t micFill_ = 0;
    int64_t micEnd_ = 0;     // one past the last microphone sample fed
    int64_t stretchAt_ = 0;  // where the stretch being gathered starts
    int64_t nextStart_ = 0;
    bool pending_ = false;   // a full stretch waits for its played sound
    double guess_ = 0;

    static constexpr size_t kPoints = 32;
    std::array<Point, kPoints> points_ {};
    size_t pointCount_ = 0;  // valid points, the newest at (pointNext_ - 1)
    size_t pointNext_ = 0;
    std::optional<Point> candidate_; // a match that differed, waiting for a second
    std::optional<Alignment> alignment_;
    uint64_t changes_ = 0;
    uint64_t matches_ = 0;
    double lastDelay_ = 0;
    double lastStrength_ = 0;
};

} // namespace echo
