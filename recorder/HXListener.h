// SPDX-License-Identifier: MIT
#pragma once
// The night listener: while it is on, the microphone is watched by the sound
// detector and each sound event becomes a take of its own in the recording
// store, in the same format and with the same names as a recorded take, so it
// is listed and played like any other.
//
// The session outlives the input: when the sound server goes away the running
// take is closed as it stands, the delegate hears that the microphone is not
// listened to and why, and listening picks up again by itself once the input
// delivers. The listener owns the input, the detector and the take writer; the
// delegate (the recorder) outlives it. Main thread only; the input's reports
// arrive there.
//
// Our own sound is taken out of what the microphone hears before the detector
// sees it: the output's blocks, as the mix offers them (playedBlock()), go to
// an echo path (echo/EchoPath), lined up with the microphone by the sound
// itself (echo/LiveAlignment: every few seconds a stretch of the microphone is
// matched against what was played). The output's latency report and the times
// the blocks and the captures arrive only centre that search, and line the
// two up until the first match: they jitter by several ms and miss the time
// the sound spends outside our two streams, and every move of the alignment
// makes the canceller learn the room again. Once lined up, a stretch of both
// goes to echo/LiveSpeakerFit, whose thread finds whether the speaker clips
// and how (again every quarter of an hour: the desktop's volume moves it);
// the canceller's reference is shaped by that curve. While nothing
// played is within reach the microphone's frames go straight to the detector,
// untouched and without any work. RECORD does not come through here and keeps
// the raw microphone.
//
// The blocks come from the output's reference tap (the service set's
// playedTap, when it has one): the listener subscribes while its session is on
// and leaves the tap when the session ends or the listener goes, so nothing is
// copied for it otherwise.
#include "mix/MixListener.h"
#include "platform/AudioInput.h"
#include "recorder/EventTakeWriter.h"
#include "recorder/HXListenerObserver.h"
#include "recorder/SoundDetector.h"

#include "echo/EchoPath.h"
#include "echo/LiveAlignment.h"
#include "echo/LiveSpeakerFit.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXListenerDelegate {
public:
    virtual ~HXListenerDelegate() = default;
    // The microphone is (YES) or is no longer (NO) listened to.
    virtual void listeningStateChangedToListening(bool listening) = 0;
    // An event's take is being written (YES) or no longer (NO).
    virtual void listeningTakeStateChangedToWriting(bool writing) = 0;
    // A take is complete in the store.
    virtual void listeningTookTake(const std::string& name) = 0;
    // What keeps the listener from working, in one line; empty once it works again.
    virtual void listeningStatusChanged(const std::string& message) = 0;
};

namespace mix {
class MixTap;
}

class HXListener : public platform::AudioInputDelegate, public EventTakeWriterListener, public mix::MixListener {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kChannels = 2;

    explicit HXListener(HXListenerDelegate* delegate);
    ~HXListener() override;
    HXListener(const HXListener&) = delete;
    HXListener& operator=(const HXListener&) = delete;

    // Starts the session; YES is reported once the microphone delivers.
    void start();
    // Ends the session: what was heard is handed over and a running take is
    // closed; NO is reported.
    void stop();
    // The session is on (whether or not the microphone delivers just now).
    bool isOn() const { return input_ != nullptr; }
    // The microphone is being listened to.
    bool isListening() const { return input_ != nullptr && hearing_; }
    bool isWritingTake() const { return writing_; }
    // Forces the running take (if any) to disk with a header that matches it.
    bool flushTake(platform::Error* error) { return !writer_ || writer_->flush(error); }

    void setThresholdDb(double db) { settings_.thresholdDb = db; }
    // Not owned; hears the sessions, the levels and the takes (the night's record).
    void setObserver(HXListenerObserver* observer) { observer_ = observer; }

    // A block the output has just handed to the sound server: count frames of
    // channels channels at rate, the first of them frame number position of the
    // output stream; latency: how long until a frame written now is heard
    // (negative: not known yet).
    void playedBlock(const float* frames, size_t count, int channels, int rate, int64_t position,
                     std::chrono::microseconds latency);
    // mix::MixListener: the output's tap, straight to playedBlock().
    void mixed(const float* frames, size_t count, int channels, int rate, int64_t position,
               std::chrono::microseconds latency) override
    {
        playedBlock(frames, count, channels, rate, position, latency);
    }
    // Seconds on a steady clock; tests give their own.
    void setClock(std::function<double()> now) { now_ = std::move(now); }
    // What the canceller takes the speaker to make of our sound (linear until found).
    echo::SpeakerCurve speakerCurve() const { return echo_ ? echo_->speakerCurve() : echo::SpeakerCurve {}; }
    // A fit of the speaker's curve has finished and is taken with the next capture.
    bool speakerFitReady() const { return speaker_ && speaker_->resultReady(); }
    // Microphone frames that went through the canceller so far.
    int64_t cancelledFrames() const { return echo_ ? echo_->cancelledFrames() : 0; }
    const SoundDetectorSettings& settings() const { return settings_; }

    // platform::AudioInputDelegate
    void audioInputDidCapture(platform::AudioInput* input, const int16_t* frames, size_t count) override;
    void audioInputWasLost(platform::AudioInput* input, const platform::Error& error) override;
    void audioInputDidReturn(platform::AudioInput* input) override;
    void audioInputDidMiss(platform::AudioInput* input, size_t count) override;

    // EventTakeWriterListener
    void takeStarted(const std::string& name) override;
    void takeWritten(const WrittenTake& take) override;
    void takeFailed(const std::string& name, const std::string& message) override;
    void takeWriterMeasured(int64_t startFrame, float levelDb, float floorDb) override;

private:
    // A fresh detector and writer: after a gap in the input the floor starts anew.
    void resetDetector();
    void setHearing(bool hearing);
    void setWriting(bool writing);
    void setStatus(const std::string& message);
    // Frames of the microphone to the detector, through the echo path when anything played is within reach.
    void hear(const int16_t* frames, size_t count);
    void forgetEcho();
    // live_'s alignment changed: the canceller's follows its moves.
    void followSound();
    // speaker_ found a curve: the canceller's reference is shaped by it from now on.
    void followSpeaker();
    void leaveTap();

    HXListenerDelegate* delegate_;
    HXListenerObserver* observer_ = nullptr;
    SoundDetectorSettings settings_;
    std::unique_ptr<platform::AudioInput> input_;
    std::unique_ptr<EventTakeWriter> writer_;
    std::unique_ptr<SoundDetector> detector_;
    std::unique_ptr<echo::EchoPath> echo_;
    std::unique_ptr<echo::LiveAlignment> live_; // the delay found from the sound, beside echo_
    std::unique_ptr<echo::LiveSpeakerFit> speaker_; // the speaker's curve found from the sound, beside echo_
    uint64_t liveChanges_ = 0;                  // live_'s alignment last handed to echo_
    // The canceller's delay less the one found from the sound, fixed at the first match.
    std::optional<double> soundOffset_;
    bool guessed_ = false;                      // echo_ was lined up by the reports
    mix::MixTap* tap_ = nullptr; // subscribed to while the session is on
    int echoRate_ = 0;
    int64_t playedEnd_ = 0;       // one past the last played frame offered
    int64_t micFrames_ = 0;       // microphone frames captured since the input (re)started
    double playedOffset_ = 0;     // played position in seconds less the time it is heard
    bool havePlayedOffset_ = false;
    double micOffset_ = 0;        // microphone position in seconds less the time it was captured
    double micOffsetAt_ = -1e9;   // when micOffset_ was last raised
    bool haveMicOffset_ = false;
    std::vector<float> mono_, micIn_, micMono_, micOut_;
    std::vector<int16_t> cleaned_;
    std::function<double()> now_;
    bool hearing_ = false;
    bool writing_ = false;
    std::string status_;
};
