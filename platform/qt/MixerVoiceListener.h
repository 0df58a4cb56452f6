// SPDX-License-Identifier: MIT
#pragma once
// What a voice's owner hears from the mixer (whose voices are sources of the one
// mix, mix::MasterMix), synchronously on the main thread.
namespace platform::qt {

class MixerVoiceListener {
public:
    virtual ~MixerVoiceListener() = default;
    // The voice gave its last frame to the output (or its decoder failed) and left the mixer.
    virtual void voiceFinished(bool decodeFailed) = 0;
    // The output went away (or could not open when the voice came): the voice is
    // paused, still in the mixer.
    virtual void voiceInterrupted() = 0;
    // The output is back: the paused voice plays on from where it stopped.
    virtual void voiceInterruptionEnded() = 0;
};

} // namespace platform::qt
