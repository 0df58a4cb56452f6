// SPDX-License-Identifier: MIT
#include "platform/sndfile/LevelStripReader.h"

#include "platform/FileName.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace platform::sndfile {

namespace {

// Samples read per call, whatever the file's rate and channel count: a file in
// the store can claim 2^31 Hz or 1024 channels, and a window's worth of those
// at once would be gigabytes.
constexpr sf_count_t kBlockSamples = 1 << 16;

// The frames a file holds, read through once; for files whose length libsndfile
// cannot tell from the header (a cut Ogg stream reports SF_COUNT_MAX).
sf_count_t countFrames(SNDFILE* file, std::vector<float>& block, sf_count_t blockFrames)
{
    sf_count_t frames = 0;
    for (sf_count_t n; (n = sf_readf_float(file, block.data(), blockFrames)) > 0;)
        frames += n;
    return frames;
}

} // namespace

bool LevelStripReader::read(const std::string& path, size_t columns, std::vector<float>* levels,
                            platform::Error* error)
{
    levels->clear();
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    auto fail = [&](const std::string& why) {
        if (error)
            error->localizedDescription = "\"" + platform::baseName(path) + "\" cannot be read (" + why + ")";
        return false;
    };
    if (!file)
        return fail(sf_strerror(nullptr));
    const int channels = std::max(1, info.channels);
    const auto window = std::max<sf_count_t>(1, info.samplerate / 10);
    const sf_count_t blockFrames = std::max<sf_count_t>(1, kBlockSamples / channels);
    // Floats at full scale 1.0 whatever the encoding: read as 16-bit integers, a float
    // file's samples would be cut to whole numbers (0.5 to 0) and show as silence.
    std::vector<float> block(size_t(blockFrames) * size_t(channels));
    sf_count_t frames = info.frames;
    if (frames < 0 || frames == SF_COUNT_MAX) {
        frames = countFrames(file, block, blockFrames);
        if (sf_seek(file, 0, SEEK_SET) != 0) {
            sf_close(file);
            return fail("its length is unknown and it cannot be read twice");
        }
    }
    const sf_count_t windows = frames / window + (frames % window != 0);
    if (windows <= 0 || columns == 0) {
        sf_close(file);
        return true;
    }
    levels->assign(columns, -100.0f);
    sf_count_t w = 0;
    sf_count_t inWindow = 0;
    double sum = 0;
    auto endWindow = [&] {
        // A float file may go past full scale (or hold NaN): the strip shows 0 dBFS at most.
        const double meanSquare = sum / (double(inWindow) * channels);
        const float db = meanSquare > 1e-10 ? float(std::min(0.0, 10.0 * std::log10(meanSquare))) : -100.0f;
        // Each window counts in the stretches it falls in (one, or several for a short take).
        const auto first = size_t(w * sf_count_t(columns) / windows);
        const auto last = std::max(first + 1, size_t((w + 1) * sf_count_t(columns) / windows));
        for (size_t c = first; c < last && c < columns; ++c)
            (*levels)[c] = std::max((*levels)[c], db);
        ++w;
        inWindow = 0;
        sum = 0;
    };
    while (w < windows) {
        const sf_count_t n = sf_readf_float(file, block.data(), std::min(blockFrames, window - inWindow));
        if (n <= 0)
            break;
        for (sf_count_t i = 0; i < n * channels; ++i)
            sum += double(block[size_t(i)]) * double(block[size_t(i)]);
        inWindow += n;
        if (inWindow == window)
            endWindow();
    }
    if (inWindow > 0 && w < windows)
        endWindow();
    sf_close(file);
    return true;
}

} // namespace platform::sndfile
