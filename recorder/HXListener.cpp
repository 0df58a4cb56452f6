// SPDX-License-Identifier: MIT
#include "recorder/HXListener.h"

#include "mix/MixTap.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "recorder/RecordStore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kChunk = 4096;          // microphone frames through the echo path at a time
constexpr size_t kPlayedChunk = 8192;    // played frames mixed down at a time
// The delay from latency reports misses the input's own latency and the
// time a capture waits to be handed over: the reference is read this far
// ahead, and the filter reaches this much further than a bedroom's tail.
constexpr double kLeadSeconds = 0.05;
constexpr double kFilterSeconds = 0.35;
// Until the sound says where the echo lies, the reports' delay lines the two
// up; it is moved only when it moves this much, well past the reports' own
// jitter: each move is a jump in the reference the canceller has to learn again.
constexpr double kRealignSeconds = 0.030;
// The first delay found from the sound is taken as it is unless the echo lies
// at least this far after the start of the canceller's filter, and no more
// than this much later than the reports said (the tail must stay within it).
constexpr double kKeepEarlySeconds = 0.005;
constexpr double kKeepLateSeconds = 0.020;

} // namespace

HXListener::HXListener(HXListenerDelegate* delegate) : delegate_(delegate)
{
    settings_.sampleRate = kSampleRate;
    settings_.channels = kChannels;
    now_ = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    mono_.resize(kPlayedChunk);
    micIn_.resize(kChunk * kChannels);
    micMono_.resize(kChunk);
    micOut_.resize((kChunk + 1024) * kChannels);
    cleaned_.resize((kChunk + 1024) * kChannels);
}

void HXListener::forgetEcho()
{
    echo_.reset();
    live_.reset();
    speaker_.reset();
    liveChanges_ = 0;
    soundOffset_.reset();
    guessed_ = false;
    echoRate_ = 0;
    havePlayedOffset_ = false;
    haveMicOffset_ = false;
    micFrames_ = 0;
}

void HXListener::playedBlock(const float* frames, size_t count, int channels, int rate, int64_t position,
                             std::chrono::microseconds latency)
{
    if (!input_ || count == 0 || channels < 1 || rate < 1)
        return;
    if (!echo_ || rate != echoRate_) {
        echo::EchoPathSettings ps;
        ps.sampleRate = kSampleRate;
        ps.channels = kChannels;
        ps.referenceRate = rate;
        ps.leadSeconds = kLeadSeconds;
        ps.filterSeconds = kFilterSeconds;
        echo_ = echo::EchoPath::create(ps);
        if (!echo_)
            return;
        echo_->skip(size_t(micFrames_));
        echo::LiveAlignmentSettings ls;
        ls.sampleRate = kSampleRate;
        ls.referenceRate = rate;
        live_ = std::make_unique<echo::LiveAlignment>(ls);
        echo::LiveSpeakerFitSettings fs;
        fs.micRate = kSampleRate;
        speaker_ = std::make_unique<echo::LiveSpeakerFit>(fs);
        liveChanges_ = live_->changes();
        echoRate_ = rate;
        playedEnd_ = 0;
    }
    if (position < playedEnd_) {
        // A new output stream counts from 0 again.
        echo_->restartReference();
        live_->restartReference();
    }
    playedEnd_ = position + int64_t(count);
    if (latency.count() >= 0) {
        const double offset = double(position) / rate - (now_() + double(latency.count()) * 1e-6);
        playedOffset_ = havePlayedOffset_ ? 0.9 * playedOffset_ + 0.1 * offset : offset;
        havePlayedOffset_ = true;
    }
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kPlayedChunk, count - done);
        for (size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += frames[(done + i) * size_t(channels) + size_t(c)];
            mono_[i] = sum / float(channels);
        }
        echo_->pushReference(mono_.data(), n, position + int64_t(done));
        live_->pushReference(mono_.data(), n, position + int64_t(done));
        speaker_->pushPlayed(mono_.data(), n, rate, position + int64_t(done));
        done += n;
    }
}

void HXListener::hear(const int16_t* frames, size_t count)
{
    if (!detector_)
        return;
    // The capture's last frame was taken no later than now: the least delayed
    // report of the last seconds is the best, and a late one is not believed.
    const double now = now_();
    micFrames_ += int64_t(count);
    const double offset = double(micFrames_) / kSampleRate - now;
    if (!haveMicOffset_ || offset > micOffset_ || now - micOffsetAt_ > 10.0) {
        micOffset_ = offset;
        micOffsetAt_ = now;
        haveMicOffset_ = true;
    }
    if (!echo_) {
        detector_->process(frames, count);
        return;
    }
    const double reported = havePlayedOffset_ ? micOffset_ - playedOffset_ : echo_->alignment().delaySeconds;
    const int64_t firstFrame = micFrames_ - int64_t(count);
    const auto ch = size_t(kChannels);
    if (live_->changes() != liveChanges_) {
        liveChanges_ = live_->changes();
        followSound();
    }
    if (!live_->alignment() && havePlayedOffset_ &&
        (!guessed_ || std::abs(reported - echo_->alignment().delaySeconds) > kRealignSeconds)) {
        echo_->setAlignment({reported, 0.0});
        guessed_ = true;
        soundOffset_.reset();
    }
    followSpeaker();
    size_t done = 0;
    while (done < count) {
        if (echo_->pending() == 0 && echo_->hearsNothing()) {
            // Nothing of ours within reach: straight through.
            echo_->skip(count - done);
            detector_->process(frames + done * ch, count - done);
            return;
        }
        size_t n = std::min(kChunk, count - done);
        if (echo_->hearsNothing())
            n = std::min(n, echo_->frameSize() - echo_->pending()); // just to the frame's end
        for (size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (size_t c = 0; c < ch; ++c) {
                const float x = float(frames[(done + i) * ch + c]) / 32768.0f;
                micIn_[i * ch + c] = x;
                sum += x;
            }
            micMono_[i] = sum / float(ch);
        }
        live_->pushMicrophone(micMono_.data(), n, firstFrame + int64_t(done), reported);
        if (const std::optional<echo::Alignment>& found = live_->alignment())
            speaker_->pushMicrophone(micMono_.data(), n, 1, echo_->position(), *found);
        const size_t w = echo_->process(micIn_.data(), n, micOut_.data());
        for (size_t i = 0; i < w * ch; ++i)
            cleaned_[i] = static_cast<int16_t>(std::lrintf(std::clamp(micOut_[i] * 32768.0f, -32768.0f, 32767.0f)));
        if (w > 0)
            detector_->process(cleaned_.data(), w);
        done += n;
    }
}

void HXListener::followSound()
{
    const std::optional<echo::Alignment>& found = live_->alignment();
    if (!found) {
        // A new output stream: the reports line it up until the sound says where it lies.
        soundOffset_.reset();
        guessed_ = false;
        return;
    }
    const double now = double(micFrames_) / kSampleRate;
    if (!soundOffset_) {
        // The first match: where the canceller's filter already reaches the
        // echo with room to spare, what it learnt so far is kept and only the
        // moves from here on are passed on; otherwise it jumps there once.
        const echo::Alignment& current = echo_->alignment();
        const double offset = current.delaySeconds + now * current.driftPpm * 1e-6 -
                              (found->delaySeconds + now * found->driftPpm * 1e-6);
        soundOffset_ = offset >= -kKeepLateSeconds && offset <= kLeadSeconds - kKeepEarlySeconds ? offset : 0.0;
        HXLog("our sound is heard %.1f ms later than the latency reports say", -offset * 1e3);
    }
    echo_->setAlignment({found->delaySeconds + *soundOffset_, found->driftPpm});
}

void HXListener::followSpeaker()
{
    echo::SpeakerFitResult fit;
    if (!speaker_->takeResult(&fit) || !fit.measured)
        return;
    const echo::SpeakerCurve& was = echo_->speakerCurve();
    if (fit.curve.linear() && was.linear())
        return;
    echo_->setSpeakerCurve(fit.curve);
    if (fit.curve.linear())
        HXLog("the speaker no longer clips");
    else
        HXLog("the speaker clips: roll-off %.0f Hz, drive %.2f (%.1f dB more of the echo explained)",
              fit.curve.rollOffHz, fit.curve.drive, fit.linearDb - fit.curveDb);
}

HXListener::~HXListener()
{
    // Going away reports nothing; a running take is closed as it stands.
    delegate_ = nullptr;
    observer_ = nullptr;
    leaveTap();
    if (input_) {
        // What the input still holds is heard first, so the take keeps its end.
        input_->stop();
        input_->setDelegate(nullptr);
    }
    if (detector_)
        detector_->finish();
}

void HXListener::resetDetector()
{
    if (detector_)
        detector_->finish();
    // The namer counts back from now: the detector has heard up to this moment.
    auto namer = [this](int64_t frame) {
        const int64_t heard = detector_ ? detector_->position() : frame;
        const double ago = double(heard - frame) / kSampleRate;
        return platform::services().clock->stringFromSecondsAgo("yyyy_MM_dd_HH_mm_ss", ago);
    };
    detector_.reset();
    writer_ = std::make_unique<EventTakeWriter>(RecordStore::documentsDirectory(), kSampleRate, kChannels, namer,
                                                platform::services().writers, platform::services().files,
                                                platform::WriteMode::InPlace, this);
    detector_ = std::make_unique<SoundDetector>(settings_, writer_.get());
}

void HXListener::start()
{
    if (input_)
        stop();
    resetDetector();
    forgetEcho();
    input_ = platform::services().inputs->createInput(kSampleRate, kChannels);
    input_->setDelegate(this);
    tap_ = platform::services().playedTap;
    if (tap_)
        tap_->addListener(this);
    if (observer_)
        observer_->listenerSessionBegan();
    platform::Error error;
    if (input_->start(&error)) {
        setStatus({});
        setHearing(true);
    } else {
        HXLog("cannot listen: %@", error.localizedDescription);
        setStatus("No microphone: " + error.localizedDescription + "; listening starts when it is back");
    }
}

void HXListener::stop()
{
    if (!input_)
        return;
    leaveTap();
    // The last frames heard still count; then the take in progress ends.
    input_->stop();
    input_->setDelegate(nullptr);
    input_.reset();
    if (detector_)
        detector_->finish();
    detector_.reset();
    writer_.reset();
    setWriting(false);
    setStatus({});
    if (observer_)
        observer_->listenerSessionEnded();
    hearing_ = true; // so that NO is reported even while the microphone was away
    setHearing(false);
}

void HXListener::leaveTap()
{
    if (tap_)
        tap_->removeListener(this);
    tap_ = nullptr;
}

void HXListener::audioInputDidCapture(platform::AudioInput*, const int16_t* frames, size_t count)
{
    hear(frames, count);
}

void HXListener::audioInputWasLost(platform::AudioInput*, const platform::Error& error)
{
    HXLog("microphone lost: %@", error.localizedDescription);
    // The take so far is kept; the next one starts with a fresh floor, and the
    // microphone's timing is learnt again.
    resetDetector();
    forgetEcho();
    setWriting(false);
    setHearing(false);
    setStatus("No microphone: " + error.localizedDescription + "; listening goes on when it is back");
}

void HXListener::audioInputDidReturn(platform::AudioInput*)
{
    HXLog("microphone back");
    setStatus({});
    setHearing(true);
}

void HXListener::audioInputDidMiss(platform::AudioInput*, size_t count)
{
    // Frames are missing here: the running take ends with the last one heard,
    // and the next is named after the moment it is heard, counted from now.
    // The floor starts anew too, rather than learn a silence that never was.
    HXLog("%.1f s of the microphone were lost (the program fell behind); the take so far is kept",
          double(count) / kSampleRate);
    resetDetector();
    forgetEcho();
}

void HXListener::takeStarted(const std::string& name)
{
    HXLog("sound heard, writing %@", name);
    setWriting(true);
}

void HXListener::takeWritten(const WrittenTake& take)
{
    setWriting(false);
    HXLog("took %@ (%.1f s)", take.name, double(take.frames) / take.sampleRate);
    if (observer_ && detector_)
        observer_->listenerTookTake(take, double(detector_->position() - take.take.startFrame) / kSampleRate);
    if (delegate_)
        delegate_->listeningTookTake(take.name);
}

void HXListener::takeFailed(const std::string& name, const std::string& message)
{
    setWriting(false);
    HXLog("take %@ not written: %@", name, message);
    setStatus("A take could not be written: " + message);
}

void HXListener::takeWriterMeasured(int64_t, float levelDb, float floorDb)
{
    if (observer_)
        observer_->listenerMeasured(levelDb, floorDb);
}

void HXListener::setHearing(bool hearing)
{
    if (hearing == hearing_)
        return;
    hearing_ = hearing;
    if (delegate_)
        delegate_->listeningStateChangedToListening(hearing);
}

void HXListener::setWriting(bool writing)
{
    if (writing == writing_)
        return;
    writing_ = writing;
    if (delegate_)
        delegate_->listeningTakeStateChangedToWriting(writing);
}

void HXListener::setStatus(const std::string& message)
{
    if (message == status_)
        return;
    status_ = message;
    if (delegate_)
        delegate_->listeningStatusChanged(message);
}
