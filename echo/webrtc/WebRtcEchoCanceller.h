// SPDX-License-Identifier: MIT
#pragma once
// WebRtcEchoCanceller: the acoustic echo canceller of WebRTC's audio
// processing module (the one PulseAudio's and PipeWire's echo-cancel modules
// load), with its extended filter and delay-agnostic mode; every other
// processing stage of the module is off, so the room's sounds keep their level.
// Owns the module.
#include "echo/EchoCanceller.h"

#include <memory>

namespace webrtc {
class AudioProcessing;
}

namespace echo::webrtc {

class WebRtcEchoCanceller : public EchoCanceller {
public:
    explicit WebRtcEchoCanceller(const CancellerSettings& settings);
    ~WebRtcEchoCanceller() override;
    WebRtcEchoCanceller(const WebRtcEchoCanceller&) = delete;
    WebRtcEchoCanceller& operator=(const WebRtcEchoCanceller&) = delete;

    int sampleRate() const override { return settings_.sampleRate; }
    size_t frameSize() const override { return frame_; }
    void process(const float* mic, const float* reference, float* out) override;
    void reset() override;

    static bool supportsRate(int rate);

private:
    void create();

    CancellerSettings settings_;
    size_t frame_;
    std::unique_ptr<::webrtc::AudioProcessing> apm_;
};

} // namespace echo::webrtc
