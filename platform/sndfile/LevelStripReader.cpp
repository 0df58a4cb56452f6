// SPDX-License-Identifier: MIT
#include "platform/sndfile/LevelStripReader.h"

#include "platform/FileName.h"
#include "platform/sndfile/SoundFileDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace platform::sndfile {

namespace {

// Samples read per call, whatever the file's rate and channel count.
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

// Closes the file however read() leaves.
struct OpenFile {
    SNDFILE* file = nullptr;
    ~OpenFile()
    {
        if (file)
            sf_close(file);
    }
};

bool measure(const std::string& path, size_t columns, LevelStripReader::Strip* strip, platform::Error* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            error->localizedDescription = "\"" + platform::baseName(path) + "\" cannot be read (" + why + ")";
        strip->levels.clear();
        strip->seconds = 0;
        return false;
    };
    SF_INFO info {};
    OpenFile open {sf_open(path.c_str(), SFM_READ, &info)};
    SNDFILE* file = open.file;
    if (!file)
        return fail(sf_strerror(nullptr));
    const bool lengthKnown = info.frames >= 0 && info.frames != SF_COUNT_MAX;
    const std::string odd = SoundFileDecoder::outsideLimits(info.samplerate, info.channels,
                                                            lengthKnown ? static_cast<long long>(info.frames) : -1);
    if (!odd.empty())
        return fail("it " + odd);
    const int channels = info.channels;
    const sf_count_t window = std::max<sf_count_t>(1, info.samplerate / 10);
    const sf_count_t blockFrames = std::max<sf_count_t>(1, kBlockSamples / channels);
    // Floats at full scale 1.0 whatever the encoding: read as 16-bit integers, a float
    // file's samples would be cut to whole numbers (0.5 to 0) and show as silence.
    std::vector<float> block(size_t(blockFrames) * size_t(channels));
    sf_count_t frames = info.frames;
    if (!lengthKnown) {
        frames = countFrames(file, block, blockFrames);
        if (sf_seek(file, 0, SEEK_SET) != 0)
            return fail("its length is unknown and it cannot be read twice");
        const std::string tooLong = SoundFileDecoder::outsideLimits(info.samplerate, channels, frames);
        if (!tooLong.empty())
            return fail("it " + tooLong);
    }
    const sf_count_t windows = frames / window + (frames % window != 0);
    if (windows <= 0 || columns == 0) {
        strip->seconds = double(std::max<sf_count_t>(0, frames)) / info.samplerate;
        return true;
    }
    strip->levels.assign(columns, -100.0f);
    sf_count_t w = 0;
    sf_count_t inWindow = 0;
    sf_count_t read = 0;
    double sum = 0;
    auto endWindow = [&] {
        // A float file may go past full scale (or hold NaN): the strip shows 0 dBFS at most.
        const double meanSquare = sum / (double(inWindow) * channels);
        const float db = meanSquare > 1e-10 ? float(std::min(0.0, 10.0 * std::log10(meanSquare))) : -100.0f;
        // Each window counts in the stretches it falls in (one, or several for a short take).
        const auto first = size_t(w * sf_count_t(columns) / windows);
        const auto last = std::max(first + 1, size_t((w + 1) * sf_count_t(columns) / windows));
        for (size_t c = first; c < last && c < columns; ++c)
            strip->levels[c] = std::max(strip->levels[c], db);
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
        read += n;
        if (inWindow == window)
            endWindow();
    }
    if (inWindow > 0 && w < windows)
        endWindow();
    // A file that ends before its header says is as long as what it holds.
    strip->seconds = double(read) / info.samplerate;
    return true;
}

} // namespace

bool LevelStripReader::read(const std::string& path, size_t columns, Strip* strip, platform::Error* error) noexcept
{
    try {
        return measure(path, columns, strip, error);
    } catch (const std::exception& e) {
        // Out of memory, or anything else: this file has no strip, and the caller goes on.
        strip->levels.clear();
        strip->seconds = 0;
        try {
            if (error)
                error->localizedDescription = "\"" + platform::baseName(path) + "\" cannot be read (" + e.what() + ")";
        } catch (const std::exception&) {
            // No memory even for the reason: the false alone says it.
        }
        return false;
    }
}

bool LevelStripReader::read(const std::string& path, size_t columns, std::vector<float>* levels,
                            platform::Error* error) noexcept
{
    Strip strip;
    const bool ok = read(path, columns, &strip, error);
    levels->swap(strip.levels);
    return ok;
}

} // namespace platform::sndfile
