// SPDX-License-Identifier: MIT
#pragma once
// AlignmentFinder: the Alignment of a recording against what was played, found
// from the sound itself. Both are fed in order (mono, at one rate); every
// `everySeconds` a stretch of the microphone is matched against the played
// sound around it with DelayFinder, and the delays found are fitted with a
// line that ignores the stray ones: its height is the delay, its slope the
// drift. The search follows the line found so far, so a drift of many seconds
// over a long night stays in reach, and the played sound is read at the
// line's drift: otherwise a drift smears the stretch's peak over several
// samples (5 at 80 ppm over 4 s at 16 kHz) and the fit's drift is off by a
// ppm or two, which the canceller's filter cannot follow. Memory is bounded
// (a ring of the played sound); the work is a few transforms per stretch.
#include "echo/Alignment.h"
#include "echo/DelayFinder.h"
#include "echo/ReferenceLine.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace echo {

struct AlignmentFinderSettings {
    int sampleRate = 8000;
    double maxDelaySeconds = 1.5; // either way
    double windowSeconds = 4.0;
    double everySeconds = 10.0;
    double minStrength = 12.0;
};

class AlignmentFinder {
public:
    explicit AlignmentFinder(const AlignmentFinderSettings& settings);

    void pushMicrophone(const float* mono, size_t count);
    void pushReference(const float* mono, size_t count);
    // The line through the matches so far; nothing when no stretch matched.
    std::optional<Alignment> result() const;
    size_t matches() const { return points_.size(); }

private:
    struct Point {
        double t;     // microphone seconds at the stretch's start
        double delay; // seconds
    };
    void tryPending();
    double predictedDelay(double t) const;
    std::optional<Alignment> fit() const;

    AlignmentFinderSettings s_;
    size_t window_;
    size_t maxDelay_;
    DelayFinder finder_;
    ReferenceLine played_; // the last seconds of the played sound
    int64_t refEnd_ = 0;
    std::vector<float> micWindow_;
    size_t micFill_ = 0;
    int64_t micPos_ = 0;
    int64_t nextStart_ = 0;
    bool pending_ = false;
    int64_t pendingStart_ = 0;
    std::vector<float> refWindow_;
    std::vector<Point> points_;
    std::optional<Alignment> line_;
};

} // namespace echo
