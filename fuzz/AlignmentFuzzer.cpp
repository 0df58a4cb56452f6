// SPDX-License-Identifier: MIT
// Any bytes as the pair `noisebed clean` and `detect --reference` align: what
// was played and a recording made meanwhile, as AlignmentFinder and its
// DelayFinder see them (mono floats, finite and within the decoder's loudest,
// pushed in pieces of any size in any order). The first byte picks the test:
//  - DelayFinder over any two stretches: a match lies within the delays tried
//    and has a finite strength, and find() allocates nothing;
//  - DelayFinder over noise and its echo at a delay the bytes choose, under a
//    disturbance the bytes make: the delay is found, to the sample;
//  - AlignmentFinder over any pair, with the program's settings at a rate the
//    bytes choose: the line it gives is finite with a drift a clock can have,
//    and its heap stays bounded however long the night;
//    (the rates are low ones, 500 to 2000 Hz: the finder works in seconds, so
//    only the transforms' size changes, and at the program's 8000 Hz one
//    stretch costs half a second under the sanitizers)
//  - AlignmentFinder over noise and its echo at a delay: found, the line
//    within a sample of it all night.
#include "echo/AlignmentFinder.h"
#include "echo/DelayFinder.h"
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fault(const std::string& what)
{
    fuzz::HeapBound::stop();
    fuzz::fault("alignment: " + what);
}

// What a decoder hands over: finite, within 80 dB over full scale.
constexpr float kLoudest = 10000.0f;

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
    size_t left() const { return size_ - at_; }
    // The rest as samples: 16-bit values, some scaled far past full scale.
    std::vector<float> samples(float scale)
    {
        std::vector<float> s;
        while (left() >= 2)
            s.push_back(std::clamp(float(int16_t(word())) / 32768.0f * scale, -kLoudest, kLoudest));
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// White noise that repeats nowhere near a stretch's length.
std::vector<float> noise(size_t n, uint32_t seed)
{
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
    }
    return v;
}

void anyStretches(Bytes& in)
{
    const size_t mic = 16 + in.word() % 4096;
    const size_t span = 1 + in.word() % 2048;
    const double maxDelay = double(int16_t(in.word()));
    const float scale = in.byte() & 1 ? 1.0f : kLoudest;
    std::vector<float> s = in.samples(scale);
    if (s.empty())
        return;
    std::vector<float> a(mic), b(mic + span);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = s[i % s.size()];
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = s[(i * 7 + 3) % s.size()];
    echo::DelayFinder finder(mic, span);
    echo::DelayMatch m;
    {
        fuzz::HeapBound none("DelayFinder::find", 0, 0);
        m = finder.find(a.data(), b.data(), maxDelay);
    }
    if (m.found && (!(m.delay > maxDelay - double(span) - 0.5) || !(m.delay <= maxDelay + 0.5)
                    || !std::isfinite(m.strength) || m.strength <= 0))
        fault("a match at " + std::to_string(m.delay) + " (strength " + std::to_string(m.strength)
              + ") outside the delays tried");
}

void knownDelay(Bytes& in)
{
    const size_t mic = 512 + in.word() % 4096;
    const size_t span = 16 + in.word() % 1024;
    const size_t maxDelay = span - 1;
    const size_t delay = in.word() % span; // the microphone hears reference sample n at n + delay
    const float gain = 0.05f + float(in.byte()) / 64.0f;
    const uint32_t seed = in.word();
    // A disturbance under the echo: a tenth of its level at most, sample by sample.
    std::vector<float> d = in.samples(0.1f * gain * 0.5f);
    const std::vector<float> ref = noise(mic + span, seed);
    std::vector<float> a(mic);
    for (size_t i = 0; i < mic; ++i)
        a[i] = gain * ref[i + maxDelay - delay] + (d.empty() ? 0.0f : d[i % d.size()]);
    echo::DelayFinder finder(mic, span);
    const echo::DelayMatch m = finder.find(a.data(), ref.data(), double(maxDelay));
    // A peak stands at most sqrt(span) over the spread of span lags: a clear match is 10, or near that most.
    const double clear = std::min(10.0, 0.9 * std::sqrt(double(span)));
    if (!m.found || std::abs(m.delay - double(delay)) > 0.5 || m.strength < clear)
        fault("an echo at " + std::to_string(delay) + " samples found at " + std::to_string(m.delay) + " (strength "
              + std::to_string(m.strength) + ")");
}

// Feeds the pair in pieces the bytes choose, the played sound up to ten seconds
// ahead (never behind by more than a piece), as the commands read the two files side by side.
void feed(echo::AlignmentFinder& finder, const std::vector<float>& mic, const std::vector<float>& played, int rate,
          Bytes& in)
{
    size_t m = 0, p = 0;
    const size_t ahead = size_t(in.byte()) * size_t(rate) * 10 / 255;
    const size_t piece = 64 + size_t(in.byte()) * 64;
    uint32_t r = in.byte() + 1u;
    while (m < mic.size() || p < played.size()) {
        r = r * 1103515245u + 12345u;
        const size_t n = 1 + (r >> 8) % piece;
        const bool reference = p < played.size() && (m >= mic.size() || p < m || (p < m + ahead && (r >> 4) % 2));
        if (reference) {
            const size_t k = std::min(n, played.size() - p);
            finder.pushReference(played.data() + p, k);
            p += k;
        } else {
            const size_t k = std::min(n, mic.size() - m);
            finder.pushMicrophone(mic.data() + m, k);
            m += k;
        }
    }
}

echo::AlignmentFinderSettings settings(Bytes& in)
{
    constexpr int kRates[] = {500, 1000, 1000, 2000};
    echo::AlignmentFinderSettings s;
    s.sampleRate = kRates[in.byte() % 4];
    return s;
}

// Nights of 15 to 45 s: up to four stretches, enough for the line through them.
size_t longest(const echo::AlignmentFinderSettings&)
{
    return 31;
}

void checkLine(const echo::AlignmentFinder& finder)
{
    const auto line = finder.result();
    if (!line)
        return;
    // Stretches are ten seconds apart and a line through two of them drifts 1000 ppm at most;
    // the least-squares line through the points near it may lean a little more.
    if (!std::isfinite(line->delaySeconds) || !std::isfinite(line->driftPpm) || std::abs(line->driftPpm) > 1500)
        fault("a line with a delay of " + std::to_string(line->delaySeconds) + " s and a drift of "
              + std::to_string(line->driftPpm) + " ppm");
}

void anyPair(Bytes& in)
{
    const echo::AlignmentFinderSettings s = settings(in);
    const size_t seconds = 15 + in.byte() % longest(s);
    const float scale = in.byte() & 1 ? 1.0f : kLoudest;
    const size_t split = in.word();
    std::vector<float> all = in.samples(scale);
    if (all.size() < 2)
        return;
    const size_t cut = 1 + split % (all.size() - 1);
    const size_t n = seconds * size_t(s.sampleRate);
    std::vector<float> mic(n), played(n + size_t(s.sampleRate) * (split % 3));
    for (size_t i = 0; i < mic.size(); ++i)
        mic[i] = all[i % cut];
    for (size_t i = 0; i < played.size(); ++i)
        played[i] = all[cut + i % (all.size() - cut)];
    echo::AlignmentFinder finder(s);
    {
        fuzz::HeapBound heap("AlignmentFinder", size_t(1) << 20);
        Bytes order(reinterpret_cast<const uint8_t*>(&split), sizeof split);
        feed(finder, mic, played, s.sampleRate, order);
    }
    checkLine(finder);
}

void knownPair(Bytes& in)
{
    const echo::AlignmentFinderSettings s = settings(in);
    const auto most = int(std::lround(s.maxDelaySeconds * s.sampleRate)) - 2;
    const int delay = int(int16_t(in.word())) % most; // either way
    const float gain = 0.05f + float(in.byte()) / 64.0f;
    const size_t n = (15 + in.byte() % longest(s)) * size_t(s.sampleRate);
    const std::vector<float> played = noise(n + size_t(most) + 2, in.word());
    std::vector<float> d = in.samples(0.1f * gain * 0.5f);
    std::vector<float> mic(n);
    for (size_t i = 0; i < n; ++i) {
        const long j = long(i) - delay;
        mic[i] = (j >= 0 && size_t(j) < played.size() ? gain * played[size_t(j)] : 0.0f)
            + (d.empty() ? 0.0f : d[i % d.size()]);
    }
    echo::AlignmentFinder finder(s);
    feed(finder, mic, played, s.sampleRate, in);
    checkLine(finder);
    const auto line = finder.result();
    const double expected = double(delay) / s.sampleRate;
    // The line stays within a sample of the echo over the whole night (the drift a fit of
    // sub-sample peaks leaves included).
    const double night = double(n) / s.sampleRate;
    const auto off = [&](double t) { return std::abs(line->delaySeconds + t * line->driftPpm * 1e-6 - expected); };
    if (!line || off(0) > 1.0 / s.sampleRate || off(night) > 1.0 / s.sampleRate)
        fault("an echo " + std::to_string(expected) + " s late found at "
              + (line ? std::to_string(line->delaySeconds) + " s, " + std::to_string(line->driftPpm) + " ppm"
                      : std::string("nothing")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Bytes in(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: anyStretches(in); break;
    case 1: knownDelay(in); break;
    case 2: anyPair(in); break;
    default: knownPair(in); break;
    }
    return 0;
}
