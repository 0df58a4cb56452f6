// SPDX-License-Identifier: MIT
#include "room/Room.h"

#include "echo/Fft.h"
#include "echo/ReferenceLine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace room {

// The response length is (tailSeconds * 1.3 + 0.04) * rate: 0.35 s at 16000 Hz gives 7920 samples.
// The 0.04 s always exceeds the last reflection's 0.0238 s, so every reflection index falls
// inside. A gainDb of -10 makes the direct sample about 0.316.
Room::Room(const RoomSettings& settings) : s_(settings)
{
    const int rate = s_.rate;
    std::mt19937 rng(s_.seed);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    const double direct = std::pow(10.0, s_.gainDb / 20.0);
    const auto length = size_t(std::lround((s_.tailSeconds * 1.3 + 0.04) * rate));
    ir_.assign(length, 0.0f);
    ir_[0] = float(direct);
    // Early reflections: walls, floor and bed, 2-25 ms after the direct sound.
    const double reflections[][2] = {{0.0021, 0.55}, {0.0047, -0.42}, {0.0083, 0.35},
                                     {0.0121, -0.30}, {0.0172, 0.24}, {0.0238, -0.18}};
    for (const auto& r : reflections)
        ir_[size_t(std::lround(r[0] * rate))] += float(direct * r[1]);
    // The diffuse tail: noise under an exponential decay of 60 dB over tailSeconds.
    const double tail = direct * std::pow(10.0, s_.tailDb / 20.0);
    // With tau = tailSeconds / ln 1000, exp(-t / tau) reaches 1/1000 (-60 dB) at t = tailSeconds.
    const double tau = s_.tailSeconds / std::log(1000.0);
    const auto from = size_t(0.02 * rate);
    for (size_t i = from; i < length; ++i) {
        const double t = double(i - from) / rate;
        // Uniform noise on [-1, 1] has an RMS of 1/sqrt(3), so the sqrt(3) makes it unit RMS.
        // Dividing by sqrt(rate / 1000) keeps the tail's energy over a given time the same at any
        // rate.
        ir_[i] += float(tail * std::exp(-t / tau) * uni(rng) * std::sqrt(3.0) / std::sqrt(rate / 1000.0));
    }
}

// Overlap-add: h is transformed once, each block of x is multiplied by it in the frequency domain,
// and the whole inverse is added at the block's start. Later blocks overlap that tail, and
// anything past x's length is dropped. The inverse is scaled by 1 / n here.
std::vector<float> convolve(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<float> y(x.size(), 0.0f);
    const size_t block = echo::Fft::sizeFor(std::max<size_t>(h.size(), 4096));
    echo::Fft fft(2 * block);
    const size_t n = fft.size();
    std::vector<std::complex<double>> H(n), X(n);
    for (size_t i = 0; i < h.size(); ++i)
        H[i] = h[i];
    fft.transform(H.data(), false);
    for (size_t at = 0; at < x.size(); at += block) {
        // Cleared every block so the padding past len is zeros and no earlier block leaks in.
        std::fill(X.begin(), X.end(), std::complex<double>());
        const size_t len = std::min(block, x.size() - at);
        for (size_t i = 0; i < len; ++i)
            X[i] = x[at + i];
        fft.transform(X.data(), false);
        for (size_t k = 0; k < n; ++k)
            X[k] *= H[k];
        fft.transform(X.data(), true);
        for (size_t i = 0; i < n && at + i < y.size(); ++i)
            y[at + i] += float(X[i].real() / double(n));
    }
    return y;
}

// The speaker is the one-pole high-pass y = a (y_prev + x - x_prev) with a = exp(-2 pi 150 /
// rate), about 0.943 at 16000 Hz. With softClip, small signals gain 1.6 while large ones approach
// 1.6 / clipDrive, i.e. 0.4 at drive 4. The room's response follows, then a delayed, drifting
// read.
std::vector<float> Room::echoOf(const std::vector<float>& played) const
{
    const int rate = s_.rate;
    // The speaker: no bass below ~150 Hz (one pole), then, small and loud, it clips softly.
    std::vector<float> speaker(played.size());
    const double a = std::exp(-2.0 * M_PI * 150.0 / rate);
    double prevIn = 0, prevOut = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        const double v = a * (prevOut + played[i] - prevIn);
        prevIn = played[i];
        prevOut = v;
        double out = v;
        if (s_.softClip)
            out = std::tanh(s_.clipDrive * v) / s_.clipDrive * 1.6;
        speaker[i] = float(out);
    }
    const std::vector<float> air = convolve(speaker, ir_);
    // The delay and the microphone's clock: sample n is taken at output time
    // n / (1 + drift) - delay, read with a windowed sinc (a cubic would colour
    // the sound differently as the fraction moves, a room that never stands still).
    std::vector<float> mic(played.size(), 0.0f);
    echo::ReferenceLine line(air.size() + 1);
    line.push(air.data(), air.size(), 0);
    const double ratio = 1.0 / (1.0 + s_.driftPpm * 1e-6);
    // Reading starts at -delaySeconds * rate (-448 at 0.028 s and 16000 Hz) and advances by ratio
    // per output sample. At 100 ppm the ratio is about 0.9999.
    line.read(-s_.delaySeconds * rate, ratio, mic.data(), mic.size());
    return mic;
}

std::vector<float> Room::heard(const std::vector<float>& played) const
{
    // The floor comes from its own seed, so heard adds the same floor that floor(n) returns.
    std::vector<float> mic = echoOf(played);
    const std::vector<float> f = floor(mic.size());
    for (size_t i = 0; i < mic.size(); ++i)
        mic[i] += f[i];
    return mic;
}

// step is input samples per output sample: 16000 to 8000 Hz gives 2, so 160000 samples become
// 80000 when frames is 0.
std::vector<float> resampled(const std::vector<float>& x, int fromRate, int toRate, size_t frames)
{
    const double step = double(fromRate) / toRate;
    if (frames == 0)
        frames = size_t(double(x.size()) / step);
    echo::ReferenceLine line(x.size() + 1);
    line.push(x.data(), x.size(), 0);
    std::vector<float> out(frames);
    line.read(0.0, step, out.data(), frames);
    return out;
}

std::vector<int16_t> stereo16(const std::vector<float>& mono)
{
    std::vector<int16_t> out(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        out[2 * i] = out[2 * i + 1] = int16_t(std::lrint(std::clamp(mono[i] * 32768.0f, -32768.0f, 32767.0f)));
    return out;
}

std::vector<float> Room::floor(size_t samples) const
{
    // A seed apart from the constructor's (seed * 31 + 1), so the floor's noise does not repeat
    // the tail's.
    std::mt19937 rng(s_.seed * 31 + 1);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<float> out(samples);
    // Brownish-pink: white through a gentle low-pass, scaled to the floor's level.
    double lp = 0;
    double sum = 0;
    for (size_t i = 0; i < samples; ++i) {
        // Gaussian noise through a one-pole low-pass, with a little white noise added, gives the
        // sloping spectrum.
        lp = 0.9 * lp + 0.1 * g(rng);
        out[i] = float(lp + 0.2 * g(rng));
        sum += double(out[i]) * out[i];
    }
    // The mean uses at least one sample, so zero samples divide by one, not zero. A zero RMS gives
    // a zero gain instead of a division.
    const double rms = std::sqrt(sum / double(std::max<size_t>(samples, 1)));
    // -70 dBFS wants an RMS of about 3.16e-4.
    const double want = std::pow(10.0, s_.floorDb / 20.0);
    for (float& v : out)
        v = float(v * (rms > 0 ? want / rms : 0.0));
    return out;
}

} // namespace room
