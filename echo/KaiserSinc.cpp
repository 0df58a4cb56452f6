// SPDX-License-Identifier: MIT
#include "echo/KaiserSinc.h"

#include <cmath>

namespace echo {

namespace {

// The modified Bessel function of the first kind, order 0, by its series.
double bessel0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

} // namespace

double kaiserSinc(double x, double halfWidth, double beta)
{
    const double r = std::abs(x) / halfWidth;
    if (r >= 1.0)
        return 0.0;
    const double sinc = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    return sinc * bessel0(beta * std::sqrt(1.0 - r * r)) / bessel0(beta);
}

} // namespace echo
