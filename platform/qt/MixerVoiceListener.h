// SPDX-License-Identifier: MIT
#pragma once
// What a voice's owner hears from the mixer, synchronously on the main thread.
namespace platform::qt {

class MixerVoiceListener {
public:
    virtual ~MixerVoiceListener() = default;
    // The voice gave its last frame to the output (or its decoder failed) and left the mixer.
    virtual void voiceFinished(bool decodeFailed) = 0;
    // The output went away: the voice left the mixer, paused.
    virtual void voiceInterrupted() = 0;
    // The output is back after an interruption of this listener's voice.
    virtual void voiceInterruptionEnded() = 0;
};

} // namespace platform::qt
