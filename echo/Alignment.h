// SPDX-License-Identifier: MIT
#pragma once
// Alignment: how the microphone's time maps to the played sound's. The
// microphone hears, at its second t, what was played at t * (1 - driftPpm
// 1e-6) - delaySeconds: a fixed delay (the output's and input's latencies, the
// air, a reference file that starts earlier or later than the recording) and a
// drift between the two clocks.
namespace echo {

struct Alignment {
    double delaySeconds = 0;
    double driftPpm = 0; // how much faster the microphone's clock runs than the output's
};

} // namespace echo
