// SPDX-License-Identifier: MIT
#pragma once
// What the mix sums: the noise queue's buffers, a sample voice, the render's
// players. A source only says how many frames it has and adds them (through
// addScaled() in MixMath.h); the mix decides how many frames a pass takes, in
// which order its sources are summed, and what happens to the sum.
//
// Called by the mix only, on the main thread, inside a pass: a source never
// hands anything back to its owner from inside addTo() other than through the
// event loop or a report its owner expects at that exact frame.
#include <cstddef>

namespace mix {

class MixSource {
public:
    virtual ~MixSource() = default;
    // How many of the next wanted frames this source can give now. Fewer cuts
    // the pass where its frames end (a voice that ends there, a stream whose
    // refill is on the way); the mix goes on from the next frame when asked
    // again. A source that always has frames (the render's) keeps the default.
    virtual size_t framesReady(size_t wanted) { return wanted; }
    // Adds the next frames frames into out: interleaved, channels per frame,
    // already holding the sum of the sources before it.
    virtual void addTo(float* out, size_t frames, int channels) = 0;
};

} // namespace mix
