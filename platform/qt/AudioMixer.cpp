// SPDX-License-Identifier: MIT
#include "platform/qt/AudioMixer.h"

#include "mix/MixMath.h"
#include "mix/MixSource.h"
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

} // namespace

// A voice: its decoder's frames, decoded ahead into a ring, added at its gain.
struct AudioMixer::Voice : mix::MixSource {
    MixerVoiceListener* listener = nullptr;
    sndfile::SoundFileDecoder* decoder = nullptr;
    float gain = 1.0f;
    std::vector<float> ring;
    size_t readFrame = 0;
    size_t frames = 0; // decoded frames waiting in the ring
    bool decodeDone = false;
    bool decodeFailed = false;

    // A voice that ends inside this pass cuts it at its last frame, so whatever
    // its end report starts is mixed from the very next frame.
    size_t framesReady(size_t wanted) override { return decodeDone && frames <= wanted ? frames : wanted; }

    void addTo(float* out, size_t n, int channels) override
    {
        const auto ch = static_cast<size_t>(channels);
        size_t todo = std::min(n, frames);
        float* dst = out;
        while (todo > 0) {
            const size_t run = std::min(todo, kRingFrames - readFrame);
            mix::addScaled(dst, ring.data() + readFrame * ch, run * ch, gain);
            dst += run * ch;
            readFrame = (readFrame + run) % kRingFrames;
            frames -= run;
            todo -= run;
        }
    }
};

// A stream as the mix sees it. One that runs short cuts the pass where its
// frames end (the buffers it uses up go back to be refilled), and the mix goes
// on once the refills have come. A pass that would give nothing waits only once
// for a refill on its way: after that the stream is silent for it (a stream
// that gives nothing must not stall the mix).
class AudioMixer::Stream : public mix::MixSource {
public:
    Stream(MixerStream* stream, const bool* continuation) : stream_(stream), continuation_(continuation) {}
    MixerStream* stream() const { return stream_; }

    size_t framesReady(size_t wanted) override
    {
        const size_t ready = stream_->framesReady();
        if (ready < wanted && (ready > 0 || (stream_->refillPending() && !*continuation_)))
            return ready;
        return wanted;
    }
    void addTo(float* out, size_t n, int) override { stream_->mixInto(out, n); }

private:
    MixerStream* stream_;
    const bool* continuation_;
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
    , mix_(kChannels, kRate)
{
    if (withOutput)
        output_ = std::make_unique<PulseOutput>(static_cast<PulseOutput::Source*>(this));
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(kIdleCloseMs);
    connect(&idleTimer_, &QTimer::timeout, this, &AudioMixer::closeIfIdle);
}

AudioMixer::~AudioMixer()
{
    for (auto& v : voices_)
        mix_.removeSource(v.get());
    for (auto& s : streams_)
        mix_.removeSource(s.get());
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
    mix_.restart();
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
        mix_.addSource(voice.get());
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
    for (auto& v : voices_)
        if (mine(v))
            mix_.removeSource(v.get());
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
    const auto same = [stream](const std::unique_ptr<Stream>& s) { return s->stream() == stream; };
    if (std::none_of(streams_.begin(), streams_.end(), same)) {
        streams_.push_back(std::make_unique<Stream>(stream, &continuation_));
        mix_.addSource(streams_.back().get());
    }
    sourcesChanged();
    return true;
}

void AudioMixer::removeStream(MixerStream* stream)
{
    const auto same = [stream](const std::unique_ptr<Stream>& s) { return s->stream() == stream; };
    for (auto& s : streams_)
        if (same(s))
            mix_.removeSource(s.get());
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(), same), streams_.end());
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
    inRender_ = true; // continuation_ tells the streams whether this pass is the one queued after a cut

    for (auto& v : voices_)
        topUp(*v);
    lastBlock_ = mix_.mixInto(out, frames);
    continuation_ = false;
    const size_t n = lastBlock_.count;

    std::vector<std::unique_ptr<Voice>> finished;
    for (auto it = voices_.begin(); it != voices_.end();) {
        if ((*it)->decodeDone && (*it)->frames == 0) {
            mix_.removeSource(it->get());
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
    // A pass cut short goes on once the reports it sent have run.
    if (n < frames)
        continueLater();
    return n;
}

void AudioMixer::handingOver(const float* frames, size_t count)
{
    if (!mix_.hasListeners() || count == 0)
        return;
    // The block the last pass made, or its part the output takes.
    mix::MasterMix::Block block = lastBlock_;
    block.frames = const_cast<float*>(frames);
    block.count = std::min(count, block.count);
    mix_.offer(block, output_ ? output_->latency() : std::chrono::microseconds(-1));
}

void AudioMixer::addListener(mix::MixListener* listener)
{
    mix_.addListener(listener);
    if (output_)
        output_->setTimingReports(mix_.hasListeners());
}

void AudioMixer::removeListener(mix::MixListener* listener)
{
    mix_.removeListener(listener);
    if (output_)
        output_->setTimingReports(mix_.hasListeners());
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
        mix_.restart();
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
        mix_.removeSource(v.get());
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
        mix_.addSource(v.get());
        voices_.push_back(std::move(v));
    }
    paused_.clear();
    for (MixerVoiceListener* l : listeners)
        l->voiceInterruptionEnded();
}

void AudioMixer::startFadeOut(std::chrono::milliseconds length)
{
    mix_.startFadeOut(static_cast<int64_t>(length.count()) * kRate / 1000);
}

void AudioMixer::cancelFade()
{
    mix_.cancelFade();
}

bool AudioMixer::isFadeComplete() const
{
    return mix_.isFadeComplete();
}

std::string AudioMixer::problem() const
{
    if (!output_ || output_->problem().empty())
        return {};
    return "No sound output: " + output_->problem();
}

} // namespace platform::qt
