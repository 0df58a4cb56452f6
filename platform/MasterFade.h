// SPDX-License-Identifier: MIT
#pragma once
// The fade-out of everything the main sound sends to the output, applied sample
// by sample to the master mix (the desktop's output stream, the render's mix).
// Called on the main thread; the implementation hands the request to whatever
// thread mixes without locking it.
#include <chrono>

namespace platform {

class MasterFade {
public:
    virtual ~MasterFade() = default;
    // Fades the mix from full level to silence over length (mix::Fade's curve),
    // starting with the next frame mixed; the mix then stays silent until cancelFade().
    virtual void startFadeOut(std::chrono::milliseconds length) = 0;
    // Full level again, from the next frame mixed.
    virtual void cancelFade() = 0;
    // The fade has reached silence in the mix.
    virtual bool isFadeComplete() const = 0;
};

} // namespace platform
