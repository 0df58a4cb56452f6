// SPDX-License-Identifier: MIT
#include "platform/qt/AudioMixer.h"

#include "platform/Log.h"
#include "platform/sndfile/SoundFileDecoder.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace platform::qt {

namespace {

// Each voice decodes this far ahead of the mix (about 0.37 s): more than one
// request of the output, so a pass never waits on the decoder twice.
constexpr size_t kRingFrames = 16384;
// An output with nothing to play is closed after this long, so an idle process holds no stream.
constexpr int kIdleCloseMs = 3000;

QPointer<AudioMixer>& mixerSlot()
{
    static QPointer<AudioMixer> mixer;
    return mixer;
}

// The mix's inner loop: the blocks never overlap, which lets it run several
// frames per instruction.
void addScaled(float* __restrict out, const float* __restrict in, size_t n, float gain)
{
    for (size_t i = 0; i < n; ++i)
        out[i] += gain * in[i];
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

AudioMixer::AudioMixer(QObject* parent, bool withOutput)
    : QObject(parent)
    , limiter_(kChannels, kRate)
{
    if (withOutput)
        output_ = std::make_unique<PulseOutput>(static_cast<PulseOutput::Source*>(this));
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(kIdleCloseMs);
    connect(&idleTimer_, &QTimer::timeout, this, &AudioMixer::closeIfIdle);
}

AudioMixer::~AudioMixer()
{
    voices_.clear();
    paused_.clear();
    streams_.clear();
    output_.reset();
}

bool AudioMixer::connectOutput()
{
    if (!output_)
        return false;
    return output_->connectServer();
}

bool AudioMixer::wantOutput() const
{
    return !voices_.empty() || !paused_.empty() || !streams_.empty();
}

void AudioMixer::sourcesChanged()
{
    if (wantOutput())
        idleTimer_.stop();
    else if (!idleTimer_.isActive())
        idleTimer_.start();
}

void AudioMixer::closeIfIdle()
{
    if (wantOutput() || !output_)
        return;
    output_->close();
    limiter_.reset();
}

void AudioMixer::addVoice(MixerVoiceListener* listener, sndfile::SoundFileDecoder* decoder, float gain)
{
    removeVoice(listener);
    auto voice = std::make_unique<Voice>();
    voice->listener = listener;
    voice->decoder = decoder;
    voice->gain = gain;
    voice->ring.resize(kRingFrames * kChannels);
    topUp(*voice);
    const bool canPlay = !output_ || output_->open();
    if (canPlay && paused_.empty()) {
        voices_.push_back(std::move(voice));
        sourcesChanged();
        // Sound starts at the output's next request, or now if it is waiting.
        if (output_ && !inRender_)
            output_->pump();
        return;
    }
    // The output cannot play now: the voice waits, paused, for its return.
    paused_.push_back(std::move(voice));
    sourcesChanged();
    listener->voiceInterrupted();
}

void AudioMixer::removeVoice(MixerVoiceListener* listener)
{
    const auto mine = [listener](const std::unique_ptr<Voice>& v) { return v->listener == listener; };
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), mine), voices_.end());
    paused_.erase(std::remove_if(paused_.begin(), paused_.end(), mine), paused_.end());
    sourcesChanged();
}

void AudioMixer::setGain(MixerVoiceListener* listener, float gain)
{
    for (auto* list : {&voices_, &paused_})
        for (auto& v : *list)
            if (v->listener == listener)
                v->gain = gain;
}

bool AudioMixer::hasVoice(MixerVoiceListener* listener) const
{
    const auto mine = [listener](const std::unique_ptr<Voice>& v) { return v->listener == listener; };
    return std::any_of(voices_.begin(), voices_.end(), mine) || std::any_of(paused_.begin(), paused_.end(), mine);
}

bool AudioMixer::addStream(MixerStream* stream)
{
    if (output_ && !output_->open())
        return false;
    if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
        streams_.push_back(stream);
    sourcesChanged();
    return true;
}

void AudioMixer::removeStream(MixerStream* stream)
{
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
    sourcesChanged();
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

size_t AudioMixer::render(float* out, size_t frames)
{
    if (inRender_)
        return 0;
    inRender_ = true;
    const bool continuation = continuation_;
    continuation_ = false;

    for (auto& v : voices_)
        topUp(*v);

    size_t n = frames;
    bool cut = false;
    // A voice that ends inside this pass cuts it at its last frame, so whatever
    // its end report starts is mixed from the very next frame.
    for (auto& v : voices_) {
        if (v->decodeDone && v->frames <= n) {
            cut = cut || v->frames < n;
            n = v->frames;
        }
    }
    // A stream that runs short cuts the pass where its frames end (the buffers it
    // uses up go back to be refilled), and the mix goes on once the refills have
    // come. A pass that would give nothing waits only once for a refill on its
    // way: after that the stream is silent for it (a stream that gives nothing
    // must not stall the mix).
    for (MixerStream* s : streams_) {
        const size_t ready = s->framesReady();
        if (ready < n && (ready > 0 || (s->refillPending() && !continuation))) {
            cut = true;
            n = ready;
        }
    }

    std::fill(out, out + n * kChannels, 0.0f);
    for (MixerStream* s : streams_)
        s->mixInto(out, n);
    for (auto& v : voices_) {
        size_t todo = std::min(n, v->frames);
        float* dst = out;
        while (todo > 0) {
            const size_t run = std::min(todo, kRingFrames - v->readFrame);
            addScaled(dst, v->ring.data() + v->readFrame * kChannels, run * kChannels, v->gain);
            dst += run * kChannels;
            v->readFrame = (v->readFrame + run) % kRingFrames;
            v->frames -= run;
            todo -= run;
        }
    }
    limiter_.process(out, n);
    fade_.apply(out, static_cast<int64_t>(n), kChannels);

    std::vector<std::unique_ptr<Voice>> finished;
    for (auto it = voices_.begin(); it != voices_.end();) {
        if ((*it)->decodeDone && (*it)->frames == 0) {
            finished.push_back(std::move(*it));
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
    inRender_ = false;
    for (auto& v : finished)
        v->listener->voiceFinished(v->decodeFailed);
    if (!finished.empty())
        sourcesChanged();
    if (cut)
        continueLater();
    return n;
}

void AudioMixer::continueLater()
{
    if (continuing_ || !output_)
        return;
    continuing_ = true;
    // Queued behind the end reports and hand-backs this pass has just sent.
    QMetaObject::invokeMethod(
        this,
        [this] {
            continuing_ = false;
            continuation_ = true;
            output_->pump();
            continuation_ = false;
        },
        Qt::QueuedConnection);
}

void AudioMixer::outputChanged()
{
    if (output_->isPlaying()) {
        limiter_.reset();
        resumeVoices();
    } else if (!output_->problem().empty()) {
        pauseVoices();
    }
    const std::string now = problem();
    if (now != lastProblem_) {
        if (!now.empty())
            HXLog("%s", now.c_str());
        else
            HXLog("sound output back");
        lastProblem_ = now;
        if (statusListener_)
            statusListener_->audioOutputStatusChanged(now);
    }
}

void AudioMixer::pauseVoices()
{
    if (voices_.empty())
        return;
    std::vector<MixerVoiceListener*> listeners;
    for (auto& v : voices_) {
        listeners.push_back(v->listener);
        paused_.push_back(std::move(v));
    }
    voices_.clear();
    for (MixerVoiceListener* l : listeners)
        l->voiceInterrupted();
}

void AudioMixer::resumeVoices()
{
    if (paused_.empty())
        return;
    std::vector<MixerVoiceListener*> listeners;
    for (auto& v : paused_) {
        listeners.push_back(v->listener);
        voices_.push_back(std::move(v));
    }
    paused_.clear();
    for (MixerVoiceListener* l : listeners)
        l->voiceInterruptionEnded();
}

void AudioMixer::startFadeOut(std::chrono::milliseconds length)
{
    fade_.start(static_cast<int64_t>(length.count()) * kRate / 1000);
}

void AudioMixer::cancelFade()
{
    fade_.reset();
}

bool AudioMixer::isFadeComplete() const
{
    return fade_.isComplete();
}

std::string AudioMixer::problem() const
{
    if (!output_ || output_->problem().empty())
        return {};
    return "No sound output: " + output_->problem();
}

} // namespace platform::qt
