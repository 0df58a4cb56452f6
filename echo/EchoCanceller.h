// SPDX-License-Identifier: MIT
#pragma once
// EchoCanceller: one microphone channel less what the room made of a reference
// that is already lined up with it (its echo arrives at most filterSeconds
// later), frame by frame, with the residual the linear filter leaves
// suppressed. The library doing the work sits behind this interface so the
// room tests and the benchmarks can measure each one the same way; EchoPath
// does the lining up. Single-threaded; process() allocates nothing.
#include <cstddef>
#include <memory>

namespace echo {

enum class CancellerKind {
    Speex,  // SpeexDSP's multi-delay block filter and its residual echo suppressor
    WebRtc, // WebRTC's acoustic echo canceller (extended filter, delay-agnostic)
};

struct CancellerSettings {
    int sampleRate = 16000;
    double filterSeconds = 0.5; // how much of the room's tail the filter models
    bool suppressResidual = true;
};

class EchoCanceller {
public:
    virtual ~EchoCanceller() = default;
    virtual int sampleRate() const = 0;
    // Samples per process() call (10 ms).
    virtual size_t frameSize() const = 0;
    // mic: what the microphone heard; reference: what was played, lined up;
    // out: the microphone without the echo. Samples in [-1, 1]; out may be mic.
    virtual void process(const float* mic, const float* reference, float* out) = 0;
    // Forgets the room: the filter starts learning again.
    virtual void reset() = 0;
};

// The canceller of that kind, or nothing for a rate it cannot run at.
std::unique_ptr<EchoCanceller> createCanceller(CancellerKind kind, const CancellerSettings& settings);
const char* cancellerName(CancellerKind kind);

} // namespace echo
