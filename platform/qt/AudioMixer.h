// SPDX-License-Identifier: MIT
#pragma once
// AudioMixer: the desktop's side of the one mix. It keeps the mix's sources -
// the voices (each playing sample or record player) and the streams (the noise
// queue's buffers) - and carries the blocks of the mix (mix::MasterMix, in the
// mix room: the sum, the master fade and the master limiter) to the one output
// stream to the sound server (PulseOutput), float32 stereo at 44100 Hz. A mono
// stream sounds on both channels at its own level, as the server would play a
// mono stream. Nothing is mixed, faded or limited here.
//
// When the mix runs: only when the output asks for frames (about every 100 ms);
// nothing else wakes it. The output is opened when the first source arrives and
// closed a few seconds after the last one leaves, so an idle process holds no
// stream.
//
// Why on the main thread: the sample chain starts the next sample from the
// previous one's end report, and the noise generator refills a buffer when it
// is handed back. A pass stops at the exact frame where a voice ends, or where
// a stream runs out while its refill is on the way; the reports run (they are
// queued ahead of the mixer's next pass) and the mix goes on from the very next
// frame, so neither the chain nor the noise has a hole.
//
// Decoding happens ahead of the mix into each voice's bounded ring; the pass
// only adds frames into the output's own memory, without allocation.
// Everything here runs on the main thread.
//
// The reference tap (mix::MixTap): each block handed to the server is offered
// to the mix's listeners with the server's latency report; only while someone
// listens does the output ask the server for timing reports.
//
// When the output goes (the server died, the device was removed): the voices
// are paused where they were, keeping what they had decoded, and their owners
// hear an interruption; when the output is back they go on from there and
// their owners hear its end. A voice that arrives while the output cannot open
// starts paused the same way.
#include "mix/MasterMix.h"
#include "mix/MixTap.h"
#include "platform/AudioOutputStatus.h"
#include "platform/MasterFade.h"
#include "platform/qt/MixerStream.h"
#include "platform/qt/MixerVoiceListener.h"
#include "platform/qt/PulseOutput.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace platform::sndfile {
class SoundFileDecoder;
}

namespace platform::qt {

class AudioMixer : public QObject,
                   public platform::MasterFade,
                   public platform::AudioOutputStatus,
                   public mix::MixTap,
                   private PulseOutput::Source {
    Q_OBJECT
public:
    static constexpr int kRate = PulseOutput::kRate;
    static constexpr int kChannels = PulseOutput::kChannels;

    // The process's mixer, made on first use as a child of the application
    // object; nothing when no QCoreApplication exists (any more).
    static AudioMixer* instance();
    // The mixer if it exists, without making one.
    static AudioMixer* existing();

    // A mixer of its own, for tests: with withOutput false it never opens an
    // output and mixes only when render() is called.
    explicit AudioMixer(QObject* parent, bool withOutput = true);
    ~AudioMixer() override;

    // Starts a voice reading from decoder (owned by the listener, kept alive
    // until the voice leaves). The voice's ring is filled before it sounds.
    // While the output cannot open the voice starts paused (the listener hears
    // an interruption at once, and its end when the output is back).
    void addVoice(MixerVoiceListener* listener, sndfile::SoundFileDecoder* decoder, float gain);
    // Takes the listener's voice out, playing or paused; no call reaches the
    // listener afterwards.
    void removeVoice(MixerVoiceListener* listener);
    void setGain(MixerVoiceListener* listener, float gain);
    bool hasVoice(MixerVoiceListener* listener) const;

    // Adds a stream; false (and nothing added) when the output cannot open.
    bool addStream(MixerStream* stream);
    void removeStream(MixerStream* stream);

    // One pass of the mix: up to frames interleaved stereo frames into out,
    // returns how many (fewer when a voice ended or a stream waits for its
    // refill: the rest comes in a pass queued after the reports).
    size_t render(float* out, size_t frames);

    // Connects to the sound server now (at start-up, so that the first START
    // finds the connection made and a missing server is known). False when it
    // cannot be reached.
    bool connectOutput();
    bool outputPlaying() const { return output_ && output_->isPlaying(); }
    PulseOutput* output() const { return output_.get(); }
    // Frames written to the output since it last opened (for tests and diagnostics).
    long long framesWritten() const { return output_ ? output_->framesWritten() : 0; }

    // platform::MasterFade
    void startFadeOut(std::chrono::milliseconds length) override;
    void cancelFade() override;
    bool isFadeComplete() const override;

    // mix::MixTap: the blocks handed to the sound server.
    void addListener(mix::MixListener* listener) override;
    void removeListener(mix::MixListener* listener) override;

    // platform::AudioOutputStatus
    std::string problem() const override;
    void setListener(platform::AudioOutputStatusListener* listener) override { statusListener_ = listener; }

private:
    struct Voice;
    class Stream;

    // PulseOutput::Source
    void outputChanged() override;
    void handingOver(const float* frames, size_t count) override;

    bool wantOutput() const;
    void sourcesChanged();
    void closeIfIdle();
    void topUp(Voice& voice);
    void pauseVoices();
    void resumeVoices();
    void continueLater();

    std::vector<std::unique_ptr<Voice>> voices_;
    std::vector<std::unique_ptr<Voice>> paused_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::unique_ptr<PulseOutput> output_;
    platform::AudioOutputStatusListener* statusListener_ = nullptr;
    std::string lastProblem_;
    QTimer idleTimer_;
    mix::MasterMix mix_;
    mix::MasterMix::Block lastBlock_;
    bool inRender_ = false;
    bool continuing_ = false;  // a pass is queued after the reports
    bool continuation_ = false; // this pass is that one
};

} // namespace platform::qt
