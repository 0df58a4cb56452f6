// SPDX-License-Identifier: MIT
#pragma once
// A mono stream of queued buffers that the mixer plays beside its voices (the
// noise queue): the AudioMixer makes it one of the sources of the one mix
// (mix::MasterMix). Called inside a pass of the mix only, on the main thread.
#include <cstddef>

namespace platform::qt {

class MixerStream {
public:
    virtual ~MixerStream() = default;
    // Frames queued and ready to be mixed now.
    virtual size_t framesReady() const = 0;
    // A used-up buffer is on its way back to its owner to be refilled: a pass
    // that runs short should wait for it rather than play silence.
    virtual bool refillPending() const = 0;
    // Adds the next min(frames, framesReady()) frames to both channels of the
    // interleaved stereo block out. Buffers used up go back to their owner
    // through the event loop, never from inside this call.
    virtual void mixInto(float* out, size_t frames) = 0;
};

} // namespace platform::qt
