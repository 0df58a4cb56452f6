// SPDX-License-Identifier: MIT
#include "room/Events.h"

#include <cmath>
#include <random>

namespace room {

namespace {

// A two-pole resonator at f with bandwidth bw, for formants and body resonances.
class Resonator {
public:
    // Pole radius r = exp(-π·bw/rate) sets the bandwidth; at 8000 Hz and bw 120, r ≈ 0.954. a1
    // puts the pole angle at f, and g = 1 - r scales the input down, more so for narrow bands.
    Resonator(double f, double bw, int rate)
    {
        const double r = std::exp(-M_PI * bw / rate);
        a1_ = 2 * r * std::cos(2 * M_PI * f / rate);
        a2_ = -r * r;
        g_ = 1 - r;
    }
    double operator()(double x)
    {
        // Recursion y[n] = g·x[n] + a1·y[n-1] + a2·y[n-2]: the two past outputs carry the ringing
        // between calls, so samples must go through in order.
        const double y = g_ * x + a1_ * y1_ + a2_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double a1_, a2_, g_, y1_ = 0, y2_ = 0;
};

// Scales x so that its RMS equals levelDb dBFS: -20 dB is a target RMS of 0.1, so a buffer of RMS
// 0.5 is multiplied by 0.2. An all-zero buffer gets k = 0 and stays silent.
void scaleTo(std::vector<float>& x, double levelDb)
{
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    const double rms = std::sqrt(sum / double(x.size()));
    const double k = rms > 0 ? std::pow(10.0, levelDb / 20.0) / rms : 0.0;
    for (float& v : x)
        v = float(v * k);
}

} // namespace

const char* eventName(EventKind kind)
{
    switch (kind) {
    case EventKind::Snore: return "snore";
    case EventKind::Talk: return "talk";
    case EventKind::Dog: return "dog";
    case EventKind::Phone: return "phone";
    case EventKind::Door: return "door";
    }
    // Reached only by a value outside the five enumerators.
    return "?";
}

std::vector<float> makeEvent(EventKind kind, int rate, double levelDb, uint32_t seed)
{
    // The engine is seeded, so the same kind, rate, level and seed give the same samples on every
    // run.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<float> x;
    // Seconds to a sample count, truncated.
    auto len = [&](double s) { return size_t(s * rate); };
    switch (kind) {
    case EventKind::Snore: {
        // A rough, low breath: noise through the soft palate's resonance, fluttering at 30 Hz.
        x.resize(len(1.6));
        Resonator body(180, 120, rate), palate(420, 200, rate);
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = double(i) / rate;
            // The sin² envelope rises from 0 and falls back to 0 over the 1.6 s breath; flutter
            // swings the gain between 0 and 1 thirty times a second.
            const double env = std::pow(std::sin(M_PI * t / 1.6), 2);
            const double flutter = 0.5 + 0.5 * std::sin(2 * M_PI * 30 * t);
            const double n = g(rng);
            // The same noise sample drives both resonators, with the body one weighted three
            // times.
            x[i] = float(env * flutter * (body(n) * 3 + palate(n)));
        }
        break;
    }
    case EventKind::Talk: {
        // Voiced syllables: a glottal pulse train at ~140 Hz through moving formants.
        x.resize(len(2.0));
        const double formants[][2] = {{700, 1200}, {400, 2000}, {600, 1000}, {300, 2300}, {500, 1500}, {650, 1100},
                                      {350, 1900}, {550, 1300}};
        Resonator f1(700, 90, rate), f2(1200, 120, rate);
        double phase = 0;
        int syllable = -1;
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = double(i) / rate;
            // At four syllables a second, the 2 s buffer holds syllables 0 to 7 and uses each
            // formant pair once; both resonators are rebuilt with fresh state at each change.
            const int s = int(t * 4.0);
            if (s != syllable) {
                syllable = s;
                f1 = Resonator(formants[s % 8][0], 90, rate);
                f2 = Resonator(formants[s % 8][1], 120, rate);
            }
            const double f0 = 140 + 15 * std::sin(2 * M_PI * 0.7 * t);
            // phase counts fractions of a pitch period; each wrap past 1 emits a one-sample pulse,
            // about 140 a second, as f0 wobbles ±15 Hz at 0.7 Hz.
            phase += f0 / rate;
            double pulse = 0;
            if (phase >= 1.0) {
                phase -= 1.0;
                pulse = 1.0;
            }
            // Each quarter-second syllable fades in and out as sin² of its position within it.
            const double env = std::pow(std::sin(M_PI * std::fmod(t * 4.0, 1.0)), 2);
            const double src = pulse + 0.02 * g(rng);
            x[i] = float(env * (f1(src) + 0.6 * f2(src)));
        }
        break;
    }
    case EventKind::Dog: {
        // Three barks: a harmonic cry at ~550 Hz with some breath, sharp on, quick off.
        x.resize(len(1.2));
        for (int b = 0; b < 3; ++b) {
            // Barks start at 0.05, 0.43 and 0.81 s and last 0.22 s, so the last ends at 1.03 s,
            // inside the 1.2 s buffer; each bark gets a fresh resonator starting from rest.
            const double at = 0.05 + 0.38 * b;
            Resonator mouth(900, 300, rate);
            double phase = 0;
            for (size_t i = len(at); i < std::min(x.size(), len(at + 0.22)); ++i) {
                const double t = double(i) / rate - at;
                // The pitch falls 200 Hz per second from 560 Hz, ending near 516 Hz.
                const double f0 = 560 - 200 * t;
                phase += f0 / rate;
                const double saw = 2 * (phase - std::floor(phase)) - 1;
                // Linear rise over 10 ms, then exponential decay with a 70 ms time constant.
                const double env = std::min(1.0, t / 0.01) * std::exp(-t / 0.07);
                x[i] += float(env * (mouth(saw) * 4 + 0.3 * g(rng)));
            }
        }
        break;
    }
    case EventKind::Phone: {
        // Two rings: two tones beating together, switched at 20 Hz.
        x.resize(len(2.0));
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = double(i) / rate;
            // Rings fill 0–0.8 s and 1.2–2.0 s, with 0.4 s of silence between; within a ring, the
            // tone sounds for the first half of each 50 ms cycle, and the 1000 and 1250 Hz tones
            // beat at 250 Hz.
            const bool ringing = t < 0.8 || (t >= 1.2 && t < 2.0);
            const bool on = std::fmod(t * 20.0, 1.0) < 0.5;
            if (ringing && on)
                x[i] = float(std::sin(2 * M_PI * 1000 * t) + std::sin(2 * M_PI * 1250 * t));
        }
        break;
    }
    case EventKind::Door: {
        // The latch's click, the door's thud and a short rattle.
        x.resize(len(0.6));
        Resonator panel(90, 3, rate), frame(140, 40, rate), rattle(2200, 800, rate);
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = double(i) / rate;
            const double click = t < 0.005 ? g(rng) : 0.0;
            // One unit impulse at 10 ms; the panel's 3 Hz bandwidth makes it ring long, while the
            // frame's output is cut by a 100 ms decay.
            const double knock = i == len(0.01) ? 1.0 : 0.0;
            const double thud = panel(knock * 40) + frame(knock * 30) * std::exp(-t / 0.1);
            // The click is 5 ms of noise at double weight; the rattle is noise through the 2200 Hz
            // band, dying away with a 60 ms time constant.
            x[i] = float(2 * click + thud + rattle(g(rng)) * 0.5 * std::exp(-t / 0.06));
        }
        break;
    }
    }
    // Every kind is then brought to the requested RMS over its full length, silences included.
    scaleTo(x, levelDb);
    return x;
}

} // namespace room
