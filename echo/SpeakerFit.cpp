// SPDX-License-Identifier: MIT
#include "echo/SpeakerFit.h"

#include "echo/Fft.h"
#include "echo/ReferenceLine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace echo {

namespace {

// The unexplained part of the microphone for reference spectra made by one
// candidate curve, over cached microphone spectra.
class Coherence {
public:
    // A periodic Hann window with half-segment hops; each microphone segment is transformed once,
    // keeping bins up to segment/2. The powers leave out the DC and top bins.
    Coherence(const std::vector<float>& mic, size_t segment)
        : fft_(segment), hop_(segment / 2), window_(segment), buf_(segment)
    {
        for (size_t i = 0; i < segment; ++i)
            window_[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(segment)));
        bins_ = segment / 2 + 1;
        for (size_t at = 0; at + segment <= mic.size(); at += hop_) {
            transform(mic.data() + at);
            for (size_t k = 0; k < bins_; ++k)
                micSpectra_.push_back(std::complex<float>(buf_[k]));
            ++segments_;
        }
        micPower_.assign(bins_, 0.0);
        for (size_t s = 0; s < segments_; ++s)
            for (size_t k = 1; k + 1 < bins_; ++k)
                micPower_[k] += std::norm(micSpectra_[s * bins_ + k]);
        for (size_t k = 1; k + 1 < bins_; ++k)
            total_ += micPower_[k];
        cross_.resize(bins_);
        refPower_.resize(bins_);
    }

    size_t segments() const { return segments_; }
    double total() const { return total_; }

    // dB of the microphone's power that no linear filter of ref explains.
    double unexplainedDb(const float* ref)
    {
        std::fill(cross_.begin(), cross_.end(), std::complex<double>());
        std::fill(refPower_.begin(), refPower_.end(), 0.0);
        // Two real segments per complex transform: one as the real part, one as the imaginary.
        const size_t n = buf_.size();
        for (size_t s = 0; s < segments_; s += 2) {
            const bool pair = s + 1 < segments_;
            const float* a = ref + s * hop_;
            const float* b = pair ? a + hop_ : nullptr;
            for (size_t i = 0; i < n; ++i)
                buf_[i] = std::complex<double>(window_[i] * a[i], b ? window_[i] * b[i] : 0.0f);
            fft_.transform(buf_.data(), false);
            const std::complex<float>* ya = micSpectra_.data() + s * bins_;
            const std::complex<float>* yb = ya + bins_;
            for (size_t k = 1; k + 1 < bins_; ++k) {
                const std::complex<double> z = buf_[k];
                // Z[k] and conj(Z[n−k]) separate the two packed real transforms: their half-sum is
                // the first, their half-difference divided by i the second. yb is read only for a
                // pair.
                const std::complex<double> zc = std::conj(buf_[n - k]);
                const std::complex<double> ra = 0.5 * (z + zc);
                refPower_[k] += std::norm(ra);
                cross_[k] += std::complex<double>(ya[k]) * std::conj(ra);
                if (pair) {
                    const std::complex<double> rb = std::complex<double>(0, -0.5) * (z - zc);
                    refPower_[k] += std::norm(rb);
                    cross_[k] += std::complex<double>(yb[k]) * std::conj(rb);
                }
            }
        }
        double left = 0;
        for (size_t k = 1; k + 1 < bins_; ++k)
            left += micPower_[k] - (refPower_[k] > 0 ? std::norm(cross_[k]) / refPower_[k] : 0.0);
        return 10.0 * std::log10(std::max(left, total_ * 1e-9) / total_);
    }

private:
    void transform(const float* x)
    {
        for (size_t i = 0; i < buf_.size(); ++i)
            buf_[i] = double(window_[i] * x[i]);
        fft_.transform(buf_.data(), false);
    }

    Fft fft_;
    size_t hop_;
    size_t bins_ = 0;
    size_t segments_ = 0;
    std::vector<float> window_;
    std::vector<std::complex<double>> buf_;
    std::vector<std::complex<float>> micSpectra_;
    std::vector<double> micPower_;
    std::vector<std::complex<double>> cross_;
    std::vector<double> refPower_;
    double total_ = 0;
};

// The argument in [a, b] where f is least, f taken as having one minimum there.
double goldenMinimum(double a, double b, int steps, const std::function<double(double)>& f)
{
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < steps; ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = f(d);
        }
    }
    return fc < fd ? c : d;
}

} // namespace

SpeakerFit::SpeakerFit(const SpeakerFitSettings& settings) : s_(settings) {}

SpeakerFitResult SpeakerFit::fit(const float* mic, size_t n, int64_t micStart, const float* played, size_t m,
                                 int64_t playedStart, const Alignment& alignment,
                                 const std::function<bool()>& keepGoing) const
{
    SpeakerFitResult result;
    const int rate = s_.sampleRate;
    // At least two segments of microphone are needed.
    const size_t segment = Fft::sizeFor(size_t(std::max(1.0, s_.segmentSeconds * rate)));
    if (rate < 1 || n < 2 * segment || m == 0)
        return result;

    // A speaker clips in the output's time, so each candidate shapes the
    // played sound as it was played; the microphone is read once at the
    // played sound's clock (it heard played sample start + i clock at its
    // sample i), and every candidate is compared sample for sample with that.
    const double clock = 1.0 - alignment.driftPpm * 1e-6;
    const double start = (double(micStart) / rate * clock - alignment.delaySeconds + s_.leadSeconds) * rate -
                         double(playedStart);
    // The negated comparisons also reject a NaN clock.
    if (!std::isfinite(start) || !(clock > 0.5) || !(clock < 2.0))
        return result;
    const double first = std::max(0.0, std::ceil(start));
    // first and last clip the span both to the played buffer and to what the microphone covered.
    const double last = std::min(double(m), std::floor(start + double(n - 1) * clock));
    if (first >= double(m) || last - first < double(2 * segment))
        return result;
    const auto q0 = size_t(first);
    const auto count = size_t(last - first);
    std::vector<float> heard(count);
    {
        ReferenceLine line(n + 1);
        line.push(mic, n, 0);
        // Reads at 1/clock, so heard[j] is what the microphone heard of played sample q0 + j.
        line.read((first - start) / clock, 1.0 / clock, heard.data(), count);
    }
    Coherence coherence(heard, segment);
    if (coherence.total() <= 0)
        return result;
    // Each candidate shapes the whole played buffer from its first sample; the comparison starts
    // at q0.
    std::vector<float> shaped(m);
    bool stopped = false;
    auto unexplained = [&](const SpeakerCurve& curve) {
        // Once stopped, every later candidate returns at once, so the searches run out quickly and
        // the result is thrown away.
        if (stopped || (keepGoing && !keepGoing())) {
            stopped = true;
            return 0.0;
        }
        SpeakerModel model(curve, rate);
        model.process(played, shaped.data(), m);
        return coherence.unexplainedDb(shaped.data() + q0);
    };

    SpeakerCurve best;
    // The roll-off is held at 120 Hz while the drive is searched first.
    best.rollOffHz = 120.0;
    auto byDrive = [&](double drive) {
        SpeakerCurve c = best;
        c.drive = drive;
        return unexplained(c);
    };
    best.drive = goldenMinimum(0.0, 16.0, 12, byDrive);
    // A drive up to 0.05 is taken as no curve worth shaping, so the roll-off search and the
    // narrower drive search within ±30 % are skipped.
    if (best.drive > 0.05) {
        // The roll-off on a log scale, 30-600 Hz; then the drive again near what it was.
        best.rollOffHz = std::exp(goldenMinimum(std::log(30.0), std::log(600.0), 10, [&](double logHz) {
            SpeakerCurve c = best;
            c.rollOffHz = std::exp(logHz);
            return unexplained(c);
        }));
        best.drive = goldenMinimum(best.drive * 0.7, best.drive * 1.3, 10, byDrive);
    }
    // The baseline is a default-constructed curve. The fitted curve is kept only if it gains
    // minGainDb: −12 dB against −15 dB is a 3 dB gain.
    result.linearDb = unexplained(SpeakerCurve {});
    result.curveDb = unexplained(best);
    if (stopped)
        return SpeakerFitResult {};
    result.measured = true;
    if (result.linearDb - result.curveDb >= s_.minGainDb)
        result.curve = best;
    return result;
}

} // namespace echo
