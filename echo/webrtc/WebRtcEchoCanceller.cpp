// SPDX-License-Identifier: MIT
#include "echo/webrtc/WebRtcEchoCanceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace echo::webrtc {

bool WebRtcEchoCanceller::supportsRate(int rate)
{
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

// frame_ is a hundredth of a second: 160 samples at 16000 Hz, 480 at 48000 Hz.
WebRtcEchoCanceller::WebRtcEchoCanceller(const CancellerSettings& settings)
    : settings_(settings), frame_(size_t(settings.sampleRate / 100))
{
    create();
}

WebRtcEchoCanceller::~WebRtcEchoCanceller() = default;

void WebRtcEchoCanceller::create()
{
    ::webrtc::Config config;
    config.Set<::webrtc::ExtendedFilter>(new ::webrtc::ExtendedFilter(true));
    config.Set<::webrtc::DelayAgnostic>(new ::webrtc::DelayAgnostic(true));
    config.Set<::webrtc::ExperimentalAgc>(new ::webrtc::ExperimentalAgc(false));
    // Each call builds a fresh module and the unique_ptr destroys the one it held, which is how
    // reset() clears the filter.
    apm_.reset(::webrtc::AudioProcessing::Create(config));
    apm_->high_pass_filter()->Enable(false);
    apm_->gain_control()->Enable(false);
    apm_->noise_suppression()->Enable(false);
    apm_->voice_detection()->Enable(false);
    apm_->level_estimator()->Enable(false);
    auto* aec = apm_->echo_cancellation();
    aec->Enable(true);
    aec->enable_drift_compensation(false);
    // suppressResidual picks moderate residual suppression; otherwise the lowest level is used.
    aec->set_suppression_level(settings_.suppressResidual ? ::webrtc::EchoCancellation::kModerateSuppression
                                                          : ::webrtc::EchoCancellation::kLowSuppression);
    ::webrtc::ProcessingConfig pc = {{::webrtc::StreamConfig(settings_.sampleRate, 1),
                                      ::webrtc::StreamConfig(settings_.sampleRate, 1),
                                      ::webrtc::StreamConfig(settings_.sampleRate, 1),
                                      ::webrtc::StreamConfig(settings_.sampleRate, 1)}};
    // All four streams are mono at the settings' rate, matching the StreamConfig that process()
    // passes.
    apm_->Initialize(pc);
}

void WebRtcEchoCanceller::process(const float* mic, const float* reference, float* out)
{
    const ::webrtc::StreamConfig stream(settings_.sampleRate, 1);
    const float* ref[] = {reference};
    // Holds one frame of at most 480 samples, 10 ms at 48000 Hz; the reverse stream's output is
    // not used.
    float scratch[480];
    float* refOut[] = {scratch};
    // The reference frame goes in before the microphone frame it belongs with.
    apm_->ProcessReverseStream(ref, stream, stream, refOut);
    // The reference is lined up already; what is left is the canceller's to find.
    apm_->set_stream_delay_ms(0);
    const float* in[] = {mic};
    float* dest[] = {out};
    apm_->ProcessStream(in, stream, stream, dest);
}

void WebRtcEchoCanceller::reset()
{
    // Rebuilding drops the adapted filter and all module state.
    create();
}

} // namespace echo::webrtc
