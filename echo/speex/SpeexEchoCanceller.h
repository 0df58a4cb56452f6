// SPDX-License-Identifier: MIT
#pragma once
// SpeexEchoCanceller: SpeexDSP's MDF adaptive filter, followed by its
// preprocessor used only as a residual echo suppressor (noise suppression,
// gain control and dereverberation off, so the room's own sounds keep their
// level). Owns both library states.
#include "echo/EchoCanceller.h"

#include <cstdint>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace echo::speex {

class SpeexEchoCanceller : public EchoCanceller {
public:
    explicit SpeexEchoCanceller(const CancellerSettings& settings);
    ~SpeexEchoCanceller() override;
    SpeexEchoCanceller(const SpeexEchoCanceller&) = delete;
    SpeexEchoCanceller& operator=(const SpeexEchoCanceller&) = delete;

    int sampleRate() const override { return settings_.sampleRate; }
    size_t frameSize() const override { return frame_; }
    void process(const float* mic, const float* reference, float* out) override;
    void reset() override;

private:
    void create();
    void destroy();

    CancellerSettings settings_;
    size_t frame_;
    SpeexEchoState_* echo_ = nullptr;
    SpeexPreprocessState_* preprocess_ = nullptr;
    std::vector<int16_t> mic16_, ref16_, out16_;
};

} // namespace echo::speex
