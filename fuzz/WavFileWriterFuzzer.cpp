// SPDX-License-Identifier: MIT
// Any bytes as a run of the one WAV writer: the first bytes choose the way to
// the file (the render's descriptor, a take in place, a whole-only take), the
// sample format, channels, rate and an RF64 switch low enough to pass; the rest
// is blocks of frames, each written as 16-bit or float, some repeated into long
// silences. libsndfile must then read back exactly the frames written, every
// length, header and hole included.
#include "fuzz/Fault.h"
#include "fuzz/ScratchFolder.h"
#include "platform/sndfile/WavFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using platform::sndfile::WavFileWriter;

namespace {

// What a written sample reads back as, in the file's own format.
struct Expected {
    std::vector<int16_t> ints;
    std::vector<float> floats;
};

int16_t asInt16(float v)
{
    const float s = v * 32767.0f;
    if (std::isnan(s))
        return 0;
    return int16_t(s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : std::lrintf(s));
}

bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    constexpr int kRates[] = {8000, 44100, 48000, 96000};
    const int way = data[0] % 3; // 0: a caller's descriptor, 1: in place, 2: whole only
    WavFileWriter::Format format;
    format.sample = data[0] & 4 ? WavFileWriter::Sample::Float32 : WavFileWriter::Sample::Int16;
    format.channels = way == 0 ? 1 : 1 + (data[0] >> 3) % 4;
    format.rate = kRates[(data[0] >> 5) % 4];
    const bool smallRf64 = data[1] & 1;
    const bool syncEveryWrite = data[1] & 2;
    const bool isFloat = format.sample == WavFileWriter::Sample::Float32;
    const size_t channels = size_t(format.channels);

    const std::string path = fuzz::ScratchFolder::path() + "/written.wav";
    ::unlink(path.c_str());
    std::unique_ptr<WavFileWriter> writer;
    int fd = -1;
    platform::Error error;
    if (way == 0) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            fuzz::fault("cannot open the scratch file");
        writer = std::make_unique<WavFileWriter>(fd, format);
    } else {
        writer = WavFileWriter::create(path, format,
                                       way == 1 ? platform::WriteMode::InPlace : platform::WriteMode::WholeOnly, &error);
        if (!writer)
            fuzz::fault("no writer for a new file in a writable folder: " + error.localizedDescription);
    }
    if (smallRf64)
        writer->setRf64Threshold(1000);
    if (syncEveryWrite)
        writer->setSyncInterval(std::chrono::nanoseconds(0));

    // Blocks: [frames][how] then the frames' bytes; how's low bit writes floats, the next
    // bits repeat the block (as silence when it is all zeros, which becomes a hole).
    Expected expected;
    size_t at = 2;
    uint64_t total = 0;
    while (at + 2 <= size) {
        const size_t frames = data[at];
        const uint8_t how = data[at + 1];
        at += 2;
        const bool asFloats = how & 1;
        const size_t repeats = 1 + (how >> 1) % 4 * ((how & 0x80) ? 64 : 1);
        const size_t bytes = frames * channels * (asFloats ? 4 : 2);
        if (bytes == 0)
            continue;
        // Bytes past the input's end are zeros.
        std::vector<uint8_t> block(bytes, 0);
        const size_t given = std::min(bytes, size - at);
        if (given)
            std::memcpy(block.data(), data + at, given);
        at += given;
        std::vector<int16_t> ints(frames * channels);
        std::vector<float> floats(frames * channels);
        if (asFloats)
            std::memcpy(floats.data(), block.data(), bytes);
        else
            std::memcpy(ints.data(), block.data(), bytes);
        for (size_t r = 0; r < repeats; ++r) {
            const bool ok = asFloats ? writer->write(floats.data(), frames, &error)
                                     : writer->write(ints.data(), frames, &error);
            if (!ok)
                fuzz::fault("a write to a scratch file failed: " + error.localizedDescription);
            total += frames;
            for (size_t i = 0; i < frames * channels; ++i) {
                if (isFloat)
                    expected.floats.push_back(asFloats ? floats[i] : float(ints[i]) / 32768.0f);
                else
                    expected.ints.push_back(asFloats ? asInt16(floats[i]) : ints[i]);
            }
        }
    }
    if (way == 0) {
        if (!writer->finish(&error))
            fuzz::fault("finish failed: " + error.localizedDescription);
        writer.reset();
        ::close(fd);
    } else if (!writer->close(&error)) {
        fuzz::fault("close failed: " + error.localizedDescription);
    }
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        fuzz::fault(std::string("libsndfile does not read the file: ") + sf_strerror(nullptr));
    if (info.frames != sf_count_t(total) || info.channels != format.channels || info.samplerate != format.rate) {
        sf_close(file);
        fuzz::fault("libsndfile reads " + std::to_string(info.frames) + " frames of " + std::to_string(info.channels)
                    + " channels at " + std::to_string(info.samplerate) + " Hz; written: " + std::to_string(total));
    }
    bool same = true;
    if (isFloat) {
        std::vector<float> back(expected.floats.size());
        same = sf_readf_float(file, back.data(), info.frames) == info.frames;
        for (size_t i = 0; same && i < back.size(); ++i)
            same = sameFloat(back[i], expected.floats[i]);
    } else {
        std::vector<int16_t> back(expected.ints.size());
        same = sf_readf_short(file, back.data(), info.frames) == info.frames && back == expected.ints;
    }
    sf_close(file);
    if (!same)
        fuzz::fault("libsndfile reads back other samples than were written");
    ::unlink(path.c_str());
    return 0;
}
