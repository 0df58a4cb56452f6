// SPDX-License-Identifier: MIT
#include "echo/EchoCanceller.h"

#include "echo/speex/SpeexEchoCanceller.h"
#include "echo/webrtc/WebRtcEchoCanceller.h"

namespace echo {

std::unique_ptr<EchoCanceller> createCanceller(CancellerKind kind, const CancellerSettings& settings)
{
    // Rates outside 8000 to 384000 are refused for every kind before any canceller is built.
    if (settings.sampleRate < 8000 || settings.sampleRate > 384000)
        return nullptr;
    switch (kind) {
    case CancellerKind::Speex:
        return std::make_unique<speex::SpeexEchoCanceller>(settings);
    case CancellerKind::WebRtc:
        // WebRTC checks its own rate list as well, returning nothing rather than building an
        // unusable canceller.
        if (!webrtc::WebRtcEchoCanceller::supportsRate(settings.sampleRate))
            return nullptr;
        return std::make_unique<webrtc::WebRtcEchoCanceller>(settings);
    }
    // Reached only for a value outside the enum's named kinds.
    return nullptr;
}

const char* cancellerName(CancellerKind kind)
{
    // Any kind other than Speex is named "webrtc".
    return kind == CancellerKind::Speex ? "speexdsp" : "webrtc";
}

} // namespace echo
