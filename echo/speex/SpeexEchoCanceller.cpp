// SPDX-License-Identifier: MIT
#include "echo/speex/SpeexEchoCanceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>

namespace echo::speex {

namespace {

void toInt16(const float* in, int16_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lrintf(std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f)));
}

} // namespace

SpeexEchoCanceller::SpeexEchoCanceller(const CancellerSettings& settings)
    : settings_(settings), frame_(size_t(std::max(1, settings.sampleRate / 100))), mic16_(frame_), ref16_(frame_),
      out16_(frame_)
{
    create();
}

SpeexEchoCanceller::~SpeexEchoCanceller()
{
    destroy();
}

void SpeexEchoCanceller::create()
{
    const int rate = settings_.sampleRate;
    const int taps = std::max(int(frame_), int(std::lround(settings_.filterSeconds * rate)));
    echo_ = speex_echo_state_init(int(frame_), taps);
    int r = rate;
    speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &r);
    if (settings_.suppressResidual) {
        preprocess_ = speex_preprocess_state_init(int(frame_), rate);
        // The suppressor works through the denoiser's gains; with the noise
        // floor's attenuation at 0 dB only the echo is taken down.
        int on = 1;
        int off = 0;
        int noNoiseSuppression = 0;
        speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noNoiseSuppression);
        speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC, &off);
        speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DEREVERB, &off);
        speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
        // The library's -40 dB (-15 dB while someone speaks) leaves our own
        // sound's residual above the night listener's threshold when the
        // filter lags a drifting clock; past -60/-40 dB nothing more is gained.
        int echoSuppress = -60;
        int echoSuppressActive = -40;
        speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &echoSuppress);
        speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &echoSuppressActive);
    }
}

void SpeexEchoCanceller::destroy()
{
    if (preprocess_)
        speex_preprocess_state_destroy(preprocess_);
    if (echo_)
        speex_echo_state_destroy(echo_);
    preprocess_ = nullptr;
    echo_ = nullptr;
}

void SpeexEchoCanceller::process(const float* mic, const float* reference, float* out)
{
    toInt16(mic, mic16_.data(), frame_);
    toInt16(reference, ref16_.data(), frame_);
    speex_echo_cancellation(echo_, mic16_.data(), ref16_.data(), out16_.data());
    if (preprocess_)
        speex_preprocess_run(preprocess_, out16_.data());
    for (size_t i = 0; i < frame_; ++i)
        out[i] = float(out16_[i]) / 32768.0f;
}

void SpeexEchoCanceller::reset()
{
    destroy();
    create();
}

} // namespace echo::speex
