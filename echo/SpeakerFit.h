// SPDX-License-Identifier: MIT
#pragma once
// SpeakerFit: the SpeakerCurve that best explains what the microphone heard of
// what was played, found from the sound once the two are lined up. For a
// candidate curve, the part of the microphone's spectrum that no linear filter
// of the shaped reference can explain is 1 - coherence, weighted by the
// microphone's power, summed over frequencies (Welch averages over stretches
// long against a bedroom's tail); the room's own sounds count alike for every
// candidate, so the curve with the least unexplained part is the speaker's. A
// golden-section search over the drive, then the roll-off, then the drive
// again. A curve is kept only when it explains clearly more than a linear
// speaker: a linear room gives a linear curve and the canceller is left as it
// was.
//
// Offline work for a stretch of a minute or so (a few seconds of CPU at
// 16 kHz): it allocates its transforms and keeps the microphone's spectra.
#include "echo/Alignment.h"
#include "echo/SpeakerModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace echo {

struct SpeakerFitSettings {
    int sampleRate = 16000;
    double segmentSeconds = 4.0; // each spectrum's stretch: long against the room's tail
    double leadSeconds = 0.01;   // how far before the aligned delay the reference is read
    double minGainDb = 0.5;      // how much less a curve must leave unexplained than a linear speaker
};

struct SpeakerFitResult {
    SpeakerCurve curve;         // linear when no curve explains clearly more
    double linearDb = 0;        // unexplained part with a linear speaker, dB against the microphone's power
    double curveDb = 0;         // with the best curve found
    bool measured = false;      // false: too little sound to say anything
};

class SpeakerFit {
public:
    explicit SpeakerFit(const SpeakerFitSettings& settings);

    // mic: n samples of the microphone from its sample micStart; played: m
    // samples of what was played from its sample playedStart, at the same rate;
    // alignment: how the two line up (see Alignment). keepGoing, when given,
    // is asked between candidates; false gives up (nothing measured).
    SpeakerFitResult fit(const float* mic, size_t n, int64_t micStart, const float* played, size_t m,
                         int64_t playedStart, const Alignment& alignment,
                         const std::function<bool()>& keepGoing = {}) const;

private:
    SpeakerFitSettings s_;
};

} // namespace echo
