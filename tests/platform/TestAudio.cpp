// SPDX-License-Identifier: MIT
#include "TestAudio.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testaudio {

// Writes round(seconds * rate) interleaved frames of one sine. Channel c takes amplitudes[c %
// amplitudes.size()], so a single amplitude serves every channel. The samples go to libsndfile as
// floats, and it converts them to the subtype. A subtype of 0 falls back to 16-bit PCM.
void writeToneWav(const std::string& path, int rate, int channels, double seconds, double freq,
                  const std::vector<float>& amplitudes, int subtype)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (subtype ? subtype : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        throw std::runtime_error("cannot write " + path);
    // For example, 0.5 s at 8000 Hz gives 4000 frames; with 2 channels the buffer holds 8000
    // floats.
    const long long frames = std::llround(seconds * rate);
    std::vector<float> buf(static_cast<size_t>(frames * channels));
    for (long long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buf[static_cast<size_t>(i * channels + c)] =
                amplitudes[static_cast<size_t>(c) % amplitudes.size()]
                * static_cast<float>(std::sin(2 * M_PI * freq * static_cast<double>(i) / rate));
    sf_writef_float(f, buf.data(), frames);
    sf_close(f);
}

bool readWav(const std::string& path, Audio* audio)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return false;
    audio->rate = info.samplerate;
    audio->channels = info.channels;
    audio->format = info.format;
    // Sized from the frame count libsndfile reports, then trimmed to the frames actually read, so
    // a file shorter than its header leaves no trailing zeros.
    audio->samples.assign(static_cast<size_t>(info.frames * info.channels), 0.0f);
    const sf_count_t got = sf_readf_float(f, audio->samples.data(), info.frames);
    audio->samples.resize(static_cast<size_t>(got * info.channels));
    sf_close(f);
    return true;
}

std::vector<float> channel(const std::vector<float>& interleaved, int channels, int c, size_t first, size_t last)
{
    std::vector<float> out;
    // Frames are counted by whole division, so a trailing partial frame is ignored. Clamping last
    // lets the SIZE_MAX default mean the end of the data. When first >= last the result is empty.
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    last = std::min(last, frames);
    for (size_t i = first; i < last; ++i)
        out.push_back(interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(c)]);
    return out;
}

double rms(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    // An empty input gives 0 rather than dividing by zero.
    return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

double goertzel(const std::vector<float>& x, double rate, double freq)
{
    // The Goertzel recurrence runs over the whole block. The final power is the squared magnitude
    // of the DFT term at freq, about (a*n/2)^2 for a sine of amplitude a over n samples, hence the
    // division by n*n.
    const double w = 2 * M_PI * freq / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        const double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double n = static_cast<double>(x.size());
    return n > 0 ? power / (n * n) : 0;
}

long zeroCrossings(const std::vector<float>& x)
{
    long count = 0;
    // Each change of sign between neighbours counts once, with 0 taken as non-negative; {1, -1, 0,
    // 1} gives 2.
    for (size_t i = 1; i < x.size(); ++i)
        if ((x[i - 1] < 0) != (x[i] < 0))
            ++count;
    return count;
}

namespace {
// Little-endian read. Each byte goes through uint8_t so a negative char does not sign-extend. The
// caller must keep at + 4 within the string.
uint32_t le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16
        | uint32_t(uint8_t(s[at + 3])) << 24;
}
int le16(const std::string& s, size_t at)
{
    return int(uint8_t(s[at])) | int(uint8_t(s[at + 1])) << 8;
}
} // namespace

WavLayout readLayout(const std::string& path)
{
    WavLayout l;
    const std::string s = readFile(path);
    l.fileSize = static_cast<long long>(s.size());
    // Input shorter than the 12-byte RIFF/WAVE preamble, or with the wrong tags, returns with
    // riffWave false and only fileSize set.
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0)
        return l;
    l.riffWave = true;
    l.riffSize = le32(s, 4);
    size_t pos = 12;
    // Each chunk is a 4-byte id, a 32-bit little-endian size, then the body padded to an even
    // length.
    while (pos + 8 <= s.size()) {
        const std::string id = s.substr(pos, 4);
        const uint32_t size = le32(s, pos + 4);
        // pos + 24 covers the fmt fields up to the bits-per-sample field at pos + 22.
        if (id == "fmt " && pos + 24 <= s.size()) {
            l.formatTag = le16(s, pos + 8);
            l.channels = le16(s, pos + 10);
            l.rate = static_cast<int>(le32(s, pos + 12));
            l.blockAlign = le16(s, pos + 20);
            l.bits = le16(s, pos + 22);
        } else if (id == "data") {
            l.dataStart = static_cast<long long>(pos + 8);
            l.dataSize = size;
            break;
        }
        // For example, a 15-byte chunk at 12 moves pos to 12 + 8 + 15 + 1 = 36, past its pad byte.
        pos += 8 + size + (size & 1);
    }
    return l;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testaudio
