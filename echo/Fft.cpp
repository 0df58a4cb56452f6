// SPDX-License-Identifier: MIT
#include "echo/Fft.h"

#include <cmath>
#include <utility>

namespace echo {

size_t Fft::sizeFor(size_t atLeast)
{
    // The smallest power of two of at least atLeast, never below 2; for example, 40001 gives
    // 65536.
    size_t n = 2;
    while (n < atLeast)
        n *= 2;
    return n;
}

// A size that is not a power of two is rounded up. reversed_ and twiddles_ are sized from size_,
// which is declared before them.
Fft::Fft(size_t size) : size_(sizeFor(size)), reversed_(size_), twiddles_(size_ / 2)
{
    int bits = 0;
    while ((size_t(1) << bits) < size_)
        ++bits;
    // Bit-reversal table: for size 8, i = 1 (001) maps to 4 (100).
    for (size_t i = 0; i < size_; ++i) {
        size_t r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (size_t(1) << b))
                r |= size_t(1) << (bits - 1 - b);
        reversed_[i] = r;
    }
    for (size_t i = 0; i < size_ / 2; ++i)
        twiddles_[i] = std::polar(1.0, -2.0 * M_PI * double(i) / double(size_));
}

void Fft::transform(std::complex<double>* data, bool inverse) const
{
    // Swapping only when i < reversed_[i] swaps each pair once; a second swap would undo the
    // first.
    for (size_t i = 0; i < size_; ++i)
        if (i < reversed_[i])
            std::swap(data[i], data[reversed_[i]]);
    for (size_t len = 2; len <= size_; len *= 2) {
        const size_t half = len / 2;
        // A stage of length len uses every (size_/len)-th twiddle. For N = 8 and len = 2, the
        // stride is 4 and only twiddle 0 is used.
        const size_t stride = size_ / len;
        for (size_t start = 0; start < size_; start += len) {
            for (size_t k = 0; k < half; ++k) {
                std::complex<double> w = twiddles_[k * stride];
                // The inverse conjugates the twiddles and leaves out the 1/N scaling.
                if (inverse)
                    w = std::conj(w);
                const std::complex<double> a = data[start + k];
                const std::complex<double> b = data[start + k + half] * w;
                data[start + k] = a + b;
                data[start + k + half] = a - b;
            }
        }
    }
}

} // namespace echo
