// SPDX-License-Identifier: MIT
#include "platform/offline/WavFileWriter.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::offline {

namespace {

// Runs of silence shorter than this are written: a hole costs a block anyway.
constexpr size_t kSmallestHole = 64 * 1024;
// Written data is handed to the disk every this many bytes (see write()).
constexpr uint64_t kWritebackBytes = 8u << 20;
// Size of the chunk that holds the 64-bit sizes of an RF64 file (and is JUNK until then).
constexpr uint32_t kDs64Bytes = 28;

bool allZero(const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word != 0)
            return false;
    }
    for (; i < bytes; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

struct Bytes {
    std::vector<unsigned char> v;
    void tag(const char* four) { v.insert(v.end(), four, four + 4); }
    void u16(uint32_t x)
    {
        for (int i = 0; i < 2; ++i)
            v.push_back(static_cast<unsigned char>(x >> (8 * i)));
    }
    void u32(uint64_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<unsigned char>(x >> (8 * i)));
    }
    void u64(uint64_t x)
    {
        u32(x & 0xFFFFFFFFu);
        u32(x >> 32);
    }
};

} // namespace

WavFileWriter::WavFileWriter(int fd, int rate, Sample sample)
    : fd_(fd)
    , rate_(rate)
    , sample_(sample)
    , end_(headerBytes(sample))
{
}

size_t WavFileWriter::headerBytes(Sample sample)
{
    // RIFF + JUNK/ds64 + fmt (+ fact for float) + the data chunk's own header.
    return sample == Sample::Float32 ? 12 + 8 + kDs64Bytes + 8 + 18 + 8 + 4 + 8 : 12 + 8 + kDs64Bytes + 8 + 16 + 8;
}

std::vector<unsigned char> WavFileWriter::header(bool rf64) const
{
    const bool isFloat = sample_ == Sample::Float32;
    const uint32_t bytesPerFrame = isFloat ? 4 : 2;
    const uint64_t data = frames_ * bytesPerFrame;
    const uint64_t riff = headerBytes(sample_) + data + (data & 1) - 8;
    Bytes h;
    h.tag(rf64 ? "RF64" : "RIFF");
    h.u32(rf64 ? 0xFFFFFFFFu : riff);
    h.tag("WAVE");
    if (rf64) {
        h.tag("ds64");
        h.u32(kDs64Bytes);
        h.u64(riff);
        h.u64(data);
        h.u64(frames_);
        h.u32(0); // no table of other chunk sizes
    } else {
        // Room kept for ds64 in case the file outgrows a WAV header.
        h.tag("JUNK");
        h.u32(kDs64Bytes);
        h.v.resize(h.v.size() + kDs64Bytes, 0);
    }
    h.tag("fmt ");
    h.u32(isFloat ? 18 : 16);
    h.u16(isFloat ? 3 : 1); // IEEE float, or integer PCM
    h.u16(1);
    h.u32(static_cast<uint32_t>(rate_));
    h.u32(static_cast<uint32_t>(rate_) * bytesPerFrame);
    h.u16(bytesPerFrame);
    h.u16(bytesPerFrame * 8);
    if (isFloat) {
        h.u16(0); // no extension: SoX warns about a float format chunk without this field
        h.tag("fact");
        h.u32(4);
        h.u32(rf64 ? 0xFFFFFFFFu : frames_);
    }
    h.tag("data");
    h.u32(rf64 ? 0xFFFFFFFFu : data);
    return h.v;
}

bool WavFileWriter::put(const void* data, size_t bytes, uint64_t at)
{
    const auto* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pwrite(fd_, in + done, bytes - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WavFileWriter::write(const float* frames, size_t count)
{
    if (errno_)
        return false;
    const void* bytes = frames;
    size_t size = count * sizeof(float);
    if (sample_ == Sample::Int16 || std::endian::native != std::endian::little) {
        // 16-bit: rounded, and clipped at full scale rather than wrapped.
        converted_.resize(count * 2);
        auto* out = reinterpret_cast<unsigned char*>(converted_.data());
        for (size_t i = 0; i < count; ++i) {
            if (sample_ == Sample::Int16) {
                const float v = frames[i] * 32767.0f;
                const long s = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : std::lrintf(v);
                out[2 * i] = static_cast<unsigned char>(s & 0xFF);
                out[2 * i + 1] = static_cast<unsigned char>((s >> 8) & 0xFF);
            } else {
                uint32_t u;
                std::memcpy(&u, &frames[i], 4);
                for (int b = 0; b < 4; ++b)
                    out[4 * i + static_cast<size_t>(b)] = static_cast<unsigned char>(u >> (8 * b));
            }
        }
        bytes = out;
        size = sample_ == Sample::Int16 ? count * 2 : count * 4;
    }
    if (!(size >= kSmallestHole && allZero(bytes, size)) && !put(bytes, size, end_))
        return false;
    end_ += size;
    frames_ += count;
    // Start the disk on what is written so far, without waiting for it: the
    // writing then runs beside the mixing instead of all at the final flush.
    if (end_ - writtenBack_ >= kWritebackBytes) {
        ::sync_file_range(fd_, static_cast<off_t>(writtenBack_), static_cast<off_t>(end_ - writtenBack_),
                          SYNC_FILE_RANGE_WRITE);
        writtenBack_ = end_;
    }
    return true;
}

bool WavFileWriter::finish()
{
    if (errno_)
        return false;
    const uint64_t bytesPerFrame = sample_ == Sample::Float32 ? 4 : 2;
    if ((frames_ * bytesPerFrame) & 1) {
        const unsigned char pad = 0;
        if (!put(&pad, 1, end_))
            return false;
        ++end_;
    }
    const bool rf64 = end_ - 8 > 0xFFFFFFFFull;
    const std::vector<unsigned char> h = header(rf64);
    if (!put(h.data(), h.size(), 0))
        return false;
    // A hole at the very end is part of the file only once its length says so.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || (static_cast<uint64_t>(st.st_size) < end_ && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0)) {
        errno_ = errno;
        return false;
    }
    return true;
}

std::string WavFileWriter::error() const
{
    return errno_ ? std::strerror(errno_) : std::string();
}

} // namespace platform::offline
