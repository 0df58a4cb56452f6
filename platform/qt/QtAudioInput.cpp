// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioInput.h"

namespace platform::qt {

QtAudioInput::QtAudioInput(int sampleRate, int channels) : capture_(sampleRate, channels, this) {}

QtAudioInput::~QtAudioInput()
{
    // Cleared before the capture stops, so anything the capture reports while stopping or
    // afterwards finds no delegate and reaches no one.
    delegate_ = nullptr;
    capture_.stop();
}

bool QtAudioInput::start(platform::Error* error)
{
    std::string reason;
    // On failure the capture puts its reason in reason; it reaches the caller only when an error
    // was passed in.
    if (capture_.start(&reason))
        return true;
    if (error)
        error->localizedDescription = reason;
    return false;
}

void QtAudioInput::stop()
{
    // drain() comes before stop(), so whatever the drain hands over still finds the listener and
    // delegate in place.
    capture_.drain();
    capture_.stop();
}

void QtAudioInput::captureFrames(const int16_t* frames, size_t count)
{
    if (delegate_)
        delegate_->audioInputDidCapture(this, frames, count);
}

void QtAudioInput::captureLost(const std::string& reason)
{
    if (delegate_)
        delegate_->audioInputWasLost(this, platform::Error {reason});
}

void QtAudioInput::captureReturned()
{
    if (delegate_)
        delegate_->audioInputDidReturn(this);
}

void QtAudioInput::captureGap(size_t count)
{
    if (delegate_)
        delegate_->audioInputDidMiss(this, count);
}

std::unique_ptr<platform::AudioInput> QtAudioInputFactory::createInput(int sampleRate, int channels)
{
    return std::make_unique<QtAudioInput>(sampleRate, channels);
}

} // namespace platform::qt
