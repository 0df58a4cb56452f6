// SPDX-License-Identifier: MIT
#pragma once
// A continuous capture of the default audio input as 16-bit frames, for engines
// that look at the sound itself (the night listener) instead of recording it
// straight into a file. The input looks after itself: when the sound server
// goes away it says so, keeps trying, and says so again when it delivers once
// more. Every report reaches the delegate on the main thread, never from inside
// start() or stop().
#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class AudioInput;

class AudioInputDelegate {
public:
    virtual ~AudioInputDelegate() = default;
    // The next captured frames, interleaved at the rate and channel count asked for.
    virtual void audioInputDidCapture(AudioInput* input, const int16_t* frames, size_t count) = 0;
    // The input stopped delivering (or could not open); it keeps trying.
    virtual void audioInputWasLost(AudioInput* input, const Error& error) = 0;
    // It delivers again.
    virtual void audioInputDidReturn(AudioInput* input) = 0;
    // count frames were captured but could not be handed over (the main thread
    // fell too far behind); the frames that follow come that much later.
    virtual void audioInputDidMiss(AudioInput* input, size_t count) = 0;
};

class AudioInput {
public:
    virtual ~AudioInput() = default;
    virtual void setDelegate(AudioInputDelegate* delegate) = 0;
    // Starts capturing. False, with *error, when the input cannot open now; it
    // then keeps trying and reports audioInputDidReturn() once it can.
    virtual bool start(Error* error) = 0;
    // Hands over what was captured, then stops; nothing is reported afterwards.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

class AudioInputFactory {
public:
    virtual ~AudioInputFactory() = default;
    virtual std::unique_ptr<AudioInput> createInput(int sampleRate, int channels) = 0;
};

} // namespace platform
