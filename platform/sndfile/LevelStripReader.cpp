// SPDX-License-Identifier: MIT
#include "platform/sndfile/LevelStripReader.h"

#include "platform/FileName.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace platform::sndfile {

bool LevelStripReader::read(const std::string& path, size_t columns, std::vector<float>* levels,
                            platform::Error* error)
{
    levels->clear();
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        if (error)
            error->localizedDescription = "\"" + platform::baseName(path) + "\" cannot be read (" + sf_strerror(nullptr) + ")";
        return false;
    }
    const int channels = std::max(1, info.channels);
    const auto window = std::max<sf_count_t>(1, info.samplerate / 10);
    const sf_count_t windows = (info.frames + window - 1) / window;
    if (windows <= 0 || columns == 0) {
        sf_close(file);
        return true;
    }
    levels->assign(columns, -100.0f);
    std::vector<short> block(size_t(window) * size_t(channels));
    for (sf_count_t w = 0; w < windows; ++w) {
        const sf_count_t n = sf_readf_short(file, block.data(), window);
        if (n <= 0)
            break;
        double sum = 0;
        for (sf_count_t i = 0; i < n * channels; ++i)
            sum += double(block[size_t(i)]) * block[size_t(i)];
        const double meanSquare = sum / (double(n) * channels * 32768.0 * 32768.0);
        const float db = meanSquare > 1e-10 ? float(10.0 * std::log10(meanSquare)) : -100.0f;
        // Each window counts in the stretches it falls in (one, or several for a short take).
        const auto first = size_t(w * sf_count_t(columns) / windows);
        const auto last = std::max(first + 1, size_t((w + 1) * sf_count_t(columns) / windows));
        for (size_t c = first; c < last && c < columns; ++c)
            (*levels)[c] = std::max((*levels)[c], db);
    }
    sf_close(file);
    return true;
}

} // namespace platform::sndfile
