// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the platform tests: WAV files made on the spot, read back,
// and measured (level, tone, the layout of the RIFF header).
#include <cstdint>
#include <string>
#include <vector>

namespace testaudio {

// A sine of freq Hz; channel c has amplitude amplitudes[c]. format is a
// libsndfile subtype (SF_FORMAT_PCM_16 by default).
void writeToneWav(const std::string& path, int rate, int channels, double seconds, double freq,
                  const std::vector<float>& amplitudes, int subtype = 0);

struct Audio {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples; // interleaved
    long long frames() const { return channels ? static_cast<long long>(samples.size()) / channels : 0; }
};
// Reads a whole file with libsndfile; false when it will not open.
bool readWav(const std::string& path, Audio* audio);

// One channel's samples from first to last (frame indices), de-interleaved.
std::vector<float> channel(const std::vector<float>& interleaved, int channels, int c, size_t first = 0,
                           size_t last = SIZE_MAX);
double rms(const std::vector<float>& x);
// Power of x at freq by a Goertzel filter, normalised so a full-length sine of
// amplitude a gives about a*a/4.
double goertzel(const std::vector<float>& x, double rate, double freq);
long zeroCrossings(const std::vector<float>& x);

// The RIFF WAVE layout as a strict reader checks it.
struct WavLayout {
    bool riffWave = false;
    long long fileSize = 0;
    uint32_t riffSize = 0;
    long long dataStart = 0;
    uint32_t dataSize = 0;
    int formatTag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int blockAlign = 0;
};
WavLayout readLayout(const std::string& path);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

} // namespace testaudio
