// SPDX-License-Identifier: MIT
#pragma once
// The desktop's continuous microphone capture for the night listener: the
// default input of the sound server through PulseCapture, which keeps trying
// while the server is away. Frames and reports reach the delegate on the main
// thread.
#include "platform/AudioInput.h"
#include "platform/qt/PulseCapture.h"

namespace platform::qt {

class QtAudioInput final : public platform::AudioInput, private PulseCaptureListener {
public:
    QtAudioInput(int sampleRate, int channels);
    ~QtAudioInput() override;

    void setDelegate(platform::AudioInputDelegate* delegate) override { delegate_ = delegate; }
    bool start(platform::Error* error) override;
    void stop() override;
    bool isRunning() const override { return capture_.isStarted(); }

private:
    void captureFrames(const int16_t* frames, size_t count) override;
    void captureLost(const std::string& reason) override;
    void captureReturned() override;
    void captureGap(size_t count) override;

    PulseCapture capture_;
    platform::AudioInputDelegate* delegate_ = nullptr;
};

class QtAudioInputFactory : public platform::AudioInputFactory {
public:
    std::unique_ptr<platform::AudioInput> createInput(int sampleRate, int channels) override;
};

} // namespace platform::qt
