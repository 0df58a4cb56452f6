// SPDX-License-Identifier: MIT
#pragma once
// AudioMixer: the one sound output every sample and record player of the process
// plays through. Each playing player is a voice of this mixer; the mixer owns a
// single QAudioSink (float32 stereo 44100 Hz on the default output) and keeps it
// fed from a timer on the main thread.
//
// Why one sink and a main-thread feed: the sample chain starts the next sample
// from the previous one's end report. With one stream per player each new
// stream would pay the server's start-up latency, an audible hole. Here the
// mixer cuts its block at the exact frame a voice ends, lets the end report
// run (it is queued ahead of the mixer's next pass), and the next voice is
// mixed from the very next frame of the same stream.
//
// Decoding happens ahead of the mix, on the main thread, into each voice's
// bounded ring; the mix itself only adds ring frames into a preallocated block,
// without I/O or allocation. Everything here runs on the main thread; the Qt
// audio backend's own thread never calls into it.
#include "platform/qt/MixerVoiceListener.h"

#include <QAudioDevice>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class QAudioSink;
class QIODevice;
namespace platform::sndfile {
class SoundFileDecoder;
}

namespace platform::qt {

class AudioMixer : public QObject {
    Q_OBJECT
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    // The process's mixer, made on first use as a child of the application
    // object; nothing when no QCoreApplication exists (any more).
    static AudioMixer* instance();
    // The mixer if it exists, without making one.
    static AudioMixer* existing();

    // Starts a voice reading from decoder (owned by the listener, kept alive
    // until the voice leaves). The voice's ring is filled before it sounds.
    // False when no output can be opened.
    bool addVoice(MixerVoiceListener* listener, sndfile::SoundFileDecoder* decoder, float gain);
    // Takes the listener's voice out, if any, and forgets a pending interruption;
    // no call reaches the listener afterwards.
    void removeVoice(MixerVoiceListener* listener);
    void setGain(MixerVoiceListener* listener, float gain);
    bool hasVoice(MixerVoiceListener* listener) const;
    bool isInterrupted() const { return interrupted_; }

    // Frames written to the output since the sink was opened (for tests and diagnostics).
    long long framesWritten() const { return framesWritten_; }

private:
    explicit AudioMixer(QObject* parent);
    ~AudioMixer() override;

    struct Voice;

    bool ensureSink();
    void closeSink();
    void tick();
    void topUp(Voice& voice);
    void interrupt();
    void tryRecover();
    void outputsChanged();

    std::vector<std::unique_ptr<Voice>> voices_;
    std::vector<MixerVoiceListener*> interruptedListeners_;
    QAudioSink* sink_ = nullptr;
    QIODevice* io_ = nullptr;
    QAudioDevice device_;
    QTimer feedTimer_;
    QTimer recoverTimer_;
    QTimer deviceCheckTimer_;
    std::vector<float> block_;
    int idleTicks_ = 0;
    bool interrupted_ = false;
    bool closing_ = false;
    bool inTick_ = false;
    long long framesWritten_ = 0;
};

} // namespace platform::qt
