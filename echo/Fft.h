// SPDX-License-Identifier: MIT
#pragma once
// Fft: an in-place radix-2 complex FFT of one fixed power-of-two size, for the
// delay search that lines the played sound up with the microphone. Its tables
// are made in the constructor; transform() allocates nothing. Not for the
// per-buffer path: the canceller libraries bring their own transforms.
#include <complex>
#include <cstddef>
#include <vector>

namespace echo {

class Fft {
public:
    explicit Fft(size_t size); // size: a power of two, at least 2
    size_t size() const { return size_; }
    // Forward (e^-i) or inverse (e^+i, unscaled) transform of size() values.
    void transform(std::complex<double>* data, bool inverse) const;

    static size_t sizeFor(size_t atLeast);

private:
    size_t size_;
    std::vector<size_t> reversed_;
    std::vector<std::complex<double>> twiddles_;
};

} // namespace echo
