// SPDX-License-Identifier: MIT
#include "platform/qt/AudioMixer.h"

#include "platform/sndfile/SoundFileDecoder.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>

#include <algorithm>

namespace platform::qt {

namespace {

// The sink holds this much ahead of the speaker: enough to ride over a busy
// main thread, short enough that a stop is heard soon.
constexpr int kBufferMs = 100;
constexpr int kBufferFrames = AudioMixer::kRate * kBufferMs / 1000;
// How often the main thread tops the sink up.
constexpr int kFeedIntervalMs = 5;
// Each voice decodes this far ahead of the mix (about 0.37 s).
constexpr size_t kRingFrames = 16384;
// An output with no voice is closed after this long, so an idle process holds no stream.
constexpr int kIdleCloseMs = 3000;
// How often an open output checks that its device is still there.
constexpr int kDeviceCheckMs = 250;
constexpr size_t kFrameBytes = sizeof(float) * AudioMixer::kChannels;

QPointer<AudioMixer>& mixerSlot()
{
    static QPointer<AudioMixer> mixer;
    return mixer;
}

} // namespace

struct AudioMixer::Voice {
    MixerVoiceListener* listener = nullptr;
    sndfile::SoundFileDecoder* decoder = nullptr;
    float gain = 1.0f;
    std::vector<float> ring;
    size_t readFrame = 0;
    size_t frames = 0; // decoded frames waiting in the ring
    bool decodeDone = false;
    bool decodeFailed = false;
};

AudioMixer* AudioMixer::instance()
{
    QPointer<AudioMixer>& slot = mixerSlot();
    if (!slot && QCoreApplication::instance())
        slot = new AudioMixer(QCoreApplication::instance());
    return slot.data();
}

AudioMixer* AudioMixer::existing()
{
    return mixerSlot().data();
}

AudioMixer::AudioMixer(QObject* parent) : QObject(parent)
{
    block_.resize(static_cast<size_t>(kBufferFrames) * 2 * kChannels);
    feedTimer_.setTimerType(Qt::PreciseTimer);
    feedTimer_.setInterval(kFeedIntervalMs);
    connect(&feedTimer_, &QTimer::timeout, this, &AudioMixer::tick);
    recoverTimer_.setInterval(1000);
    connect(&recoverTimer_, &QTimer::timeout, this, &AudioMixer::tryRecover);
    auto* devices = new QMediaDevices(this);
    connect(devices, &QMediaDevices::audioOutputsChanged, this, &AudioMixer::outputsChanged);
    // Qt 6.4's PulseAudio backend keeps its device list current but does not
    // always signal the change, so an open output also looks for itself.
    deviceCheckTimer_.setInterval(kDeviceCheckMs);
    connect(&deviceCheckTimer_, &QTimer::timeout, this, &AudioMixer::outputsChanged);
}

AudioMixer::~AudioMixer()
{
    voices_.clear();
    interruptedListeners_.clear();
    closeSink();
}

bool AudioMixer::ensureSink()
{
    if (sink_)
        return true;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Float);
    sink_ = new QAudioSink(device, format, this);
    sink_->setBufferSize(static_cast<qsizetype>(kBufferFrames * kFrameBytes));
    connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // The stream died under us (server gone, device unplugged): handled
        // outside the sink's own signal, since it is deleted there.
        if (!closing_ && state == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError)
            QMetaObject::invokeMethod(this, &AudioMixer::interrupt, Qt::QueuedConnection);
    });
    io_ = sink_->start();
    if (!io_ || sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError) {
        closeSink();
        return false;
    }
    device_ = device;
    idleTicks_ = 0;
    feedTimer_.start();
    deviceCheckTimer_.start();
    return true;
}

void AudioMixer::closeSink()
{
    feedTimer_.stop();
    deviceCheckTimer_.stop();
    if (!sink_)
        return;
    closing_ = true;
    sink_->disconnect(this);
    sink_->stop();
    sink_->deleteLater();
    sink_ = nullptr;
    io_ = nullptr;
    closing_ = false;
}

bool AudioMixer::addVoice(MixerVoiceListener* listener, sndfile::SoundFileDecoder* decoder, float gain)
{
    removeVoice(listener);
    if (interrupted_)
        tryRecover();
    if (interrupted_ || !ensureSink())
        return false;
    auto voice = std::make_unique<Voice>();
    voice->listener = listener;
    voice->decoder = decoder;
    voice->gain = gain;
    voice->ring.resize(kRingFrames * kChannels);
    topUp(*voice);
    voices_.push_back(std::move(voice));
    idleTicks_ = 0;
    // Sound starts now rather than at the next timer tick.
    tick();
    return true;
}

void AudioMixer::removeVoice(MixerVoiceListener* listener)
{
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [listener](const std::unique_ptr<Voice>& v) { return v->listener == listener; }),
                  voices_.end());
    interruptedListeners_.erase(
        std::remove(interruptedListeners_.begin(), interruptedListeners_.end(), listener),
        interruptedListeners_.end());
}

void AudioMixer::setGain(MixerVoiceListener* listener, float gain)
{
    for (auto& v : voices_)
        if (v->listener == listener)
            v->gain = gain;
}

bool AudioMixer::hasVoice(MixerVoiceListener* listener) const
{
    return std::any_of(voices_.begin(), voices_.end(),
                       [listener](const std::unique_ptr<Voice>& v) { return v->listener == listener; });
}

void AudioMixer::topUp(Voice& voice)
{
    const size_t capacity = kRingFrames;
    while (!voice.decodeDone && voice.frames < capacity) {
        const size_t writeFrame = (voice.readFrame + voice.frames) % capacity;
        const size_t room = std::min(capacity - voice.frames, capacity - writeFrame);
        const size_t got = voice.decoder->read(voice.ring.data() + writeFrame * kChannels, room);
        voice.frames += got;
        if (got < room) {
            // The decoder fills what it is asked unless it has reached the end or failed.
            voice.decodeDone = true;
            voice.decodeFailed = voice.decoder->failed();
        }
    }
}

void AudioMixer::tick()
{
    if (inTick_ || !sink_ || !io_)
        return;
    const QAudio::Error error = sink_->error();
    if (error == QAudio::FatalError || error == QAudio::IOError || error == QAudio::OpenError) {
        interrupt();
        return;
    }
    inTick_ = true;

    for (auto& v : voices_)
        topUp(*v);

    const size_t blockFrames = block_.size() / kChannels;
    size_t n = std::min(static_cast<size_t>(sink_->bytesFree()) / kFrameBytes, blockFrames);

    if (voices_.empty()) {
        idleTicks_ += 1;
        if (idleTicks_ * kFeedIntervalMs >= kIdleCloseMs) {
            inTick_ = false;
            closeSink();
            return;
        }
    }

    // A voice that ends inside this block cuts the block at its last frame, so
    // whatever its end report starts is mixed from the very next frame.
    bool cut = false;
    for (auto& v : voices_) {
        if (v->decodeDone && v->frames <= n) {
            cut = cut || v->frames < n;
            n = v->frames;
        }
    }

    // The mix: ring frames into the preallocated block, nothing else.
    float* out = block_.data();
    std::fill(out, out + n * kChannels, 0.0f);
    for (auto& v : voices_) {
        size_t todo = std::min(n, v->frames);
        float* dst = out;
        while (todo > 0) {
            const size_t run = std::min(todo, kRingFrames - v->readFrame);
            const float* src = v->ring.data() + v->readFrame * kChannels;
            const float gain = v->gain;
            for (size_t i = 0; i < run * kChannels; ++i)
                dst[i] += gain * src[i];
            dst += run * kChannels;
            v->readFrame = (v->readFrame + run) % kRingFrames;
            v->frames -= run;
            todo -= run;
        }
    }
    if (n > 0) {
        io_->write(reinterpret_cast<const char*>(out), static_cast<qint64>(n * kFrameBytes));
        framesWritten_ += static_cast<long long>(n);
    }

    std::vector<std::unique_ptr<Voice>> finished;
    for (auto it = voices_.begin(); it != voices_.end();) {
        if ((*it)->decodeDone && (*it)->frames == 0) {
            finished.push_back(std::move(*it));
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
    inTick_ = false;
    for (auto& v : finished)
        v->listener->voiceFinished(v->decodeFailed);
    // The end reports just queued run first; this pass then fills the rest of
    // the sink with whatever they started.
    if (cut)
        QMetaObject::invokeMethod(this, &AudioMixer::tick, Qt::QueuedConnection);
}

void AudioMixer::interrupt()
{
    closeSink();
    if (voices_.empty())
        return;
    interrupted_ = true;
    std::vector<std::unique_ptr<Voice>> paused = std::move(voices_);
    voices_.clear();
    for (auto& v : paused)
        interruptedListeners_.push_back(v->listener);
    recoverTimer_.start();
    for (auto& v : paused)
        v->listener->voiceInterrupted();
}

void AudioMixer::tryRecover()
{
    if (!interrupted_) {
        recoverTimer_.stop();
        return;
    }
    if (!ensureSink())
        return;
    interrupted_ = false;
    recoverTimer_.stop();
    const std::vector<MixerVoiceListener*> listeners = std::move(interruptedListeners_);
    interruptedListeners_.clear();
    for (MixerVoiceListener* listener : listeners)
        listener->voiceInterruptionEnded();
}

void AudioMixer::outputsChanged()
{
    if (sink_) {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        const bool present = std::any_of(outputs.begin(), outputs.end(),
                                         [this](const QAudioDevice& d) { return d.id() == device_.id(); });
        if (!present) {
            if (voices_.empty())
                closeSink();
            else
                interrupt();
        } else if (voices_.empty() && QMediaDevices::defaultAudioOutput().id() != device_.id()) {
            // The user picked another output: the next voice opens there.
            closeSink();
        }
    }
    if (interrupted_)
        tryRecover();
}

} // namespace platform::qt
