// SPDX-License-Identifier: MIT
#pragma once
// The interpolation kernel the played sound and the microphone are read with
// at fractional positions and other rates (ReferenceLine, LiveAlignment): a
// sinc under a Kaiser window of halfWidth zero crossings either side; beta
// trades the width of the band's edge for how far the stop band falls.
namespace echo {

// The kernel at x (in zero crossings of the sinc from its centre); 0 from halfWidth on.
double kaiserSinc(double x, double halfWidth, double beta);

} // namespace echo
