// SPDX-License-Identifier: MIT
// Makes the sample files that play over the noise bed: soft bells, chimes,
// plucked strings, water drops, a singing bowl. Everything is synthesized here,
// from a fixed-seed generator of our own, so running the program again writes
// the same bytes. Each file is mono, 44.1 kHz, 16-bit, normalized to -6 dBFS,
// with short fades at both ends so that no sample clicks in or out.
//
// Usage: noisebed_make_samples <output folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.5011872336272722; // -6 dBFS

using Signal = std::vector<double>;

// xorshift64*: small, fast and the same everywhere (libc rand is neither).
class Prng {
public:
    explicit Prng(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    uint64_t state_;
};

Signal silence(double seconds)
{
    return Signal(static_cast<size_t>(seconds * kRate), 0.0);
}

void mixAt(Signal& out, const Signal& in, double atSeconds, double gain)
{
    const size_t start = static_cast<size_t>(atSeconds * kRate);
    for (size_t i = 0; i < in.size() && start + i < out.size(); ++i)
        out[start + i] += gain * in[i];
}

// One decaying sine partial: ratio to the fundamental, amplitude, decay time (to 1/e) in seconds.
struct Partial {
    double ratio;
    double amplitude;
    double decay;
    double detuneHz = 0.0; // a second copy this far off, for slow beating
};

Signal strike(double fundamental, const std::vector<Partial>& partials, double seconds, double attack = 0.004)
{
    Signal out = silence(seconds);
    for (const Partial& p : partials) {
        const double f = fundamental * p.ratio;
        if (f >= kRate / 2.0)
            continue;
        for (size_t i = 0; i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double s = std::sin(2 * kPi * f * t);
            if (p.detuneHz != 0.0)
                s = 0.5 * (s + std::sin(2 * kPi * (f + p.detuneHz) * t));
            out[i] += p.amplitude * std::exp(-t / p.decay) * s;
        }
    }
    // A soft mallet: a short rise instead of an instant edge.
    const size_t rise = static_cast<size_t>(attack * kRate);
    for (size_t i = 0; i < rise && i < out.size(); ++i)
        out[i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(rise));
    return out;
}

// Karplus-Strong: a noise burst circulating in a delay line through a gentle averaging filter.
Signal pluck(Prng& rng, double frequency, double seconds, double damping, double brightness)
{
    Signal out = silence(seconds);
    const size_t n = static_cast<size_t>(std::lround(kRate / frequency - 0.5));
    std::vector<double> line(n);
    double lp = 0.0;
    for (double& v : line) {
        // Low-passed noise makes a softer, rounder pluck.
        lp += brightness * (rng.range(-1.0, 1.0) - lp);
        v = lp;
    }
    // The averaging filter keeps any offset for ever: start the string from zero mean.
    double mean = 0.0;
    for (double v : line)
        mean += v / static_cast<double>(n);
    for (double& v : line)
        v -= mean;
    size_t pos = 0;
    double previous = line[n - 1];
    for (double& s : out) {
        const double current = line[pos];
        s = current;
        line[pos] = damping * 0.5 * (current + previous);
        previous = current;
        pos = (pos + 1) % n;
    }
    return out;
}

// A small Schroeder room: four combs into two all-passes, mixed under the dry sound.
Signal room(const Signal& dry, double wet, double feedback)
{
    const int combLengths[] = {1557, 1617, 1491, 1422};
    const int allpassLengths[] = {225, 556};
    Signal reverb(dry.size(), 0.0);
    for (int length : combLengths) {
        std::vector<double> buffer(static_cast<size_t>(length), 0.0);
        size_t pos = 0;
        double damp = 0.0;
        for (size_t i = 0; i < dry.size(); ++i) {
            const double y = buffer[pos];
            damp = 0.7 * y + 0.3 * damp;
            buffer[pos] = dry[i] + feedback * damp;
            reverb[i] += 0.25 * y;
            pos = (pos + 1) % buffer.size();
        }
    }
    for (int length : allpassLengths) {
        std::vector<double> buffer(static_cast<size_t>(length), 0.0);
        size_t pos = 0;
        for (double& x : reverb) {
            const double b = buffer[pos];
            const double y = b - 0.5 * x;
            buffer[pos] = x + 0.5 * b;
            x = y;
            pos = (pos + 1) % buffer.size();
        }
    }
    Signal out(dry.size());
    for (size_t i = 0; i < dry.size(); ++i)
        out[i] = dry[i] + wet * reverb[i];
    return out;
}

// A drop falling into water: a sine whose pitch jumps up as the bubble forms, dying fast.
Signal drop(double f0, double rise, double seconds)
{
    Signal out = silence(seconds);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = f0 * (1.0 + rise * (1.0 - std::exp(-t / 0.012)));
        phase += 2 * kPi * f / kRate;
        const double envelope = (1.0 - std::exp(-t / 0.0015)) * std::exp(-t / 0.035);
        out[i] = envelope * std::sin(phase);
    }
    return out;
}

// A two-operator FM tone with an inharmonic modulator: glassy bell.
Signal glass(double frequency, double ratio, double index, double seconds)
{
    Signal out = silence(seconds);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double modulation = index * std::exp(-t / 0.35) * std::sin(2 * kPi * frequency * ratio * t);
        out[i] = std::exp(-t / 0.9) * std::sin(2 * kPi * frequency * t + modulation);
    }
    return out;
}

// Normalizes to -6 dBFS and fades both ends (raised cosine) so the first and last samples are silent.
void finish(Signal& s, double fadeIn, double fadeOut)
{
    double peak = 0.0;
    for (double v : s)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0.0)
        for (double& v : s)
            v *= kPeak / peak;
    const size_t in = static_cast<size_t>(fadeIn * kRate);
    const size_t out = static_cast<size_t>(fadeOut * kRate);
    for (size_t i = 0; i < in && i < s.size(); ++i)
        s[i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(in));
    for (size_t i = 0; i < out && i < s.size(); ++i)
        s[s.size() - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(out));
}

void put16(std::FILE* f, uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void put32(std::FILE* f, uint32_t v)
{
    put16(f, static_cast<uint16_t>(v & 0xFFFF));
    put16(f, static_cast<uint16_t>(v >> 16));
}

bool writeWav(const std::string& path, const Signal& s)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (double v : s) {
        const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        put16(f, static_cast<uint16_t>(static_cast<int16_t>(q)));
    }
    return std::fclose(f) == 0;
}

// A struck bell with a minor-third "tierce": hum, prime, tierce, quint, nominal and above.
std::vector<Partial> bellPartials()
{
    return {{0.5, 0.35, 2.2, 0.6}, {1.0, 0.5, 1.6}, {1.19, 0.28, 1.1}, {1.5, 0.18, 0.9},
            {2.0, 0.30, 0.8, 0.9}, {2.51, 0.10, 0.45}, {3.0, 0.08, 0.35}, {4.07, 0.05, 0.2}};
}

// A tube chime: the free bar's stretched overtones.
std::vector<Partial> chimePartials()
{
    return {{1.0, 0.6, 1.3}, {2.756, 0.3, 0.6}, {5.404, 0.12, 0.25}, {8.933, 0.05, 0.12}};
}

struct Sample {
    const char* name;
    std::function<Signal()> make;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    const std::vector<Sample> samples = {
        {"bell_soft_c.wav",
         [] {
             Signal s = room(strike(523.25, bellPartials(), 3.5, 0.006), 0.25, 0.78);
             finish(s, 0.002, 0.4);
             return s;
         }},
        {"bell_soft_g.wav",
         [] {
             Signal s = room(strike(392.0, bellPartials(), 3.2, 0.008), 0.25, 0.78);
             finish(s, 0.002, 0.4);
             return s;
         }},
        {"chime_high.wav",
         [] {
             Signal s = room(strike(1046.5, chimePartials(), 2.6), 0.3, 0.8);
             finish(s, 0.002, 0.3);
             return s;
         }},
        {"wind_chimes.wav",
         [] {
             Prng rng(0x57494E44);
             const double pitches[] = {1046.5, 1174.7, 1396.9, 1568.0, 1760.0};
             Signal s = silence(4.2);
             double at = 0.0;
             for (int i = 0; i < 7; ++i) {
                 const double f = pitches[rng.next() % 5];
                 mixAt(s, strike(f, chimePartials(), 2.2), at, rng.range(0.45, 1.0));
                 at += rng.range(0.12, 0.45);
             }
             s = room(s, 0.3, 0.8);
             finish(s, 0.002, 0.5);
             return s;
         }},
        {"pluck_g.wav",
         [] {
             Prng rng(0x504C4B31);
             Signal s = room(pluck(rng, 196.0, 2.6, 0.998, 0.35), 0.2, 0.75);
             finish(s, 0.003, 0.3);
             return s;
         }},
        {"pluck_arpeggio.wav",
         [] {
             Prng rng(0x41525047);
             const double notes[] = {261.63, 329.63, 392.0, 523.25, 392.0};
             Signal s = silence(3.4);
             for (int i = 0; i < 5; ++i)
                 mixAt(s, pluck(rng, notes[i], 2.2, 0.997, 0.45), 0.22 * i, i == 4 ? 0.7 : 1.0);
             s = room(s, 0.22, 0.75);
             finish(s, 0.003, 0.35);
             return s;
         }},
        {"water_drops.wav",
         [] {
             Prng rng(0x44524F50);
             Signal s = silence(2.6);
             double at = 0.05;
             for (int i = 0; i < 6; ++i) {
                 mixAt(s, drop(rng.range(700.0, 1300.0), rng.range(0.6, 1.2), 0.3), at, rng.range(0.5, 1.0));
                 at += rng.range(0.15, 0.4);
             }
             s = room(s, 0.45, 0.82);
             finish(s, 0.002, 0.3);
             return s;
         }},
        {"singing_bowl.wav",
         [] {
             // Each mode of the bowl comes as a close pair, and the pair beats slowly.
             const std::vector<Partial> modes = {
                 {1.0, 0.6, 2.4, 1.3}, {2.71, 0.3, 1.4, 2.1}, {5.15, 0.12, 0.6, 3.0}, {8.4, 0.04, 0.3}};
             Signal s = strike(293.66, modes, 5.2, 0.02);
             finish(s, 0.003, 0.6);
             return s;
         }},
        {"kalimba.wav",
         [] {
             const double notes[] = {392.0, 440.0, 523.25, 659.25};
             const std::vector<Partial> tine = {{1.0, 0.7, 0.55}, {5.9, 0.12, 0.04}, {2.0, 0.05, 0.2}};
             Signal s = silence(2.6);
             for (int i = 0; i < 4; ++i)
                 mixAt(s, strike(notes[i], tine, 1.8, 0.002), 0.28 * i, 1.0 - 0.1 * i);
             s = room(s, 0.25, 0.77);
             finish(s, 0.002, 0.3);
             return s;
         }},
        {"glass_bell.wav",
         [] {
             Signal s = room(glass(880.0, 1.41, 2.2, 2.6), 0.3, 0.8);
             finish(s, 0.002, 0.3);
             return s;
         }},
    };

    int failures = 0;
    for (const Sample& sample : samples) {
        const std::string path = folder + "/" + sample.name;
        const Signal s = sample.make();
        if (!writeWav(path, s)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf("%s  %.2f s\n", path.c_str(), static_cast<double>(s.size()) / kRate);
    }
    return failures == 0 ? 0 : 1;
}
