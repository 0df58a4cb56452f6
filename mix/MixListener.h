// SPDX-License-Identifier: MIT
#pragma once
// The mix's reference tap: whoever needs an exact copy of what is played (the
// echo canceller of the microphone path) subscribes with MasterMix::addListener()
// and is offered every block the mix hands to the sound server, right after it
// was handed over, on the main thread.
//
// The frames are the mix's own memory, valid during the call only: a listener
// that keeps them copies them. While nobody listens nothing is copied or asked
// of the sound server.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace mix {

class MixListener {
public:
    virtual ~MixListener() = default;
    // count interleaved frames of channels channels at rate frames per second.
    // position: the number of the block's first frame in the output stream since
    // it opened (blocks follow one another without gaps; a new stream starts again
    // at 0). latency: how long the sound server said a frame written now takes
    // to be heard (its own timing report); negative when it has not said yet.
    virtual void mixed(const float* frames, size_t count, int channels, int rate, int64_t position,
                       std::chrono::microseconds latency) = 0;
};

} // namespace mix
