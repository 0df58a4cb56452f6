// SPDX-License-Identifier: MIT
#include "recorder/HXListener.h"

#include "platform/Log.h"
#include "platform/Services.h"
#include "recorder/RecordStore.h"

HXListener::HXListener(HXListenerDelegate* delegate) : delegate_(delegate)
{
    settings_.sampleRate = kSampleRate;
    settings_.channels = kChannels;
}

HXListener::~HXListener()
{
    // Going away reports nothing; a running take is closed as it stands.
    delegate_ = nullptr;
    if (input_) {
        input_->setDelegate(nullptr);
        input_->stop();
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
    input_ = platform::services().inputs->createInput(kSampleRate, kChannels);
    input_->setDelegate(this);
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
    hearing_ = true; // so that NO is reported even while the microphone was away
    setHearing(false);
}

void HXListener::audioInputDidCapture(platform::AudioInput*, const int16_t* frames, size_t count)
{
    if (detector_)
        detector_->process(frames, count);
}

void HXListener::audioInputWasLost(platform::AudioInput*, const platform::Error& error)
{
    HXLog("microphone lost: %@", error.localizedDescription);
    // The take so far is kept; the next one starts with a fresh floor.
    resetDetector();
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

void HXListener::takeStarted(const std::string& name)
{
    HXLog("sound heard, writing %@", name);
    setWriting(true);
}

void HXListener::takeWritten(const WrittenTake& take)
{
    setWriting(false);
    HXLog("took %@ (%.1f s)", take.name, double(take.frames) / take.sampleRate);
    if (delegate_)
        delegate_->listeningTookTake(take.name);
}

void HXListener::takeFailed(const std::string& name, const std::string& message)
{
    setWriting(false);
    HXLog("take %@ not written: %@", name, message);
    setStatus("A take could not be written: " + message);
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
