// SPDX-License-Identifier: MIT
#include "echo/SpeakerModel.h"

#include <cmath>

namespace echo {

SpeakerModel::SpeakerModel(const SpeakerCurve& curve, int sampleRate) : curve_(curve)
{
    // The pole is exp(-2π·rollOffHz/sampleRate): 100 Hz at 16000 Hz gives about 0.961. With no
    // roll-off or no rate it stays 0 and process() skips the high-pass.
    if (curve_.rollOffHz > 0 && sampleRate > 0)
        pole_ = std::exp(-2.0 * M_PI * curve_.rollOffHz / sampleRate);
}

void SpeakerModel::reset()
{
    lastIn_ = 0;
    lastOut_ = 0;
}

void SpeakerModel::process(const float* in, float* out, size_t n)
{
    // A linear curve also skips the high-pass, whatever its roll-off.
    if (curve_.linear()) {
        if (out != in)
            for (size_t i = 0; i < n; ++i)
                out[i] = in[i];
        return;
    }
    const double drive = curve_.drive;
    for (size_t i = 0; i < n; ++i) {
        double v = in[i];
        if (pole_ > 0) {
            const double x = v;
            v = pole_ * (lastOut_ + x - lastIn_);
            lastIn_ = x;
            lastOut_ = v;
        }
        // Here drive is above 0, so the division holds; small samples come out almost unchanged.
        out[i] = float(std::tanh(drive * v) / drive);
    }
}

} // namespace echo
