// SPDX-License-Identifier: MIT
#pragma once
// SpeakerModel: what a small speaker makes of the played sound before the
// room carries it, so the canceller's linear filter has only the room left to
// learn. A small speaker cannot move air below its roll-off, and played loud it
// runs out of travel and rounds the peaks off; the echo then holds harmonics
// no linear filter of the played sound can make, and they stay in the cleaned
// microphone as our own sound (the night listener's takes of its own samples).
// The model is a one-pole high-pass at the roll-off and a soft clip,
// tanh(drive x) / drive, which is x for small x; drive 0 is a speaker that
// stays linear and the model passes the sound untouched. SpeakerFit finds the
// curve from the sound. Single-threaded; process() allocates nothing.
#include <cstddef>

namespace echo {

struct SpeakerCurve {
    double rollOffHz = 0; // the high-pass before the clip; 0: none
    double drive = 0;     // how hard the speaker is driven; 0: linear
    bool linear() const { return drive <= 0; }
};

class SpeakerModel {
public:
    SpeakerModel(const SpeakerCurve& curve, int sampleRate);
    const SpeakerCurve& curve() const { return curve_; }
    // n samples through the speaker; out may be in.
    void process(const float* in, float* out, size_t n);
    // The played stream starts again: the high-pass forgets it.
    void reset();

private:
    SpeakerCurve curve_;
    double pole_ = 0;
    double lastIn_ = 0, lastOut_ = 0;
};

} // namespace echo
