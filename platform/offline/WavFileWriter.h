// SPDX-License-Identifier: MIT
#pragma once
// WavFileWriter: the render's output, a mono WAV file written onto a file
// descriptor the caller owns and names. The header is written here, not by a
// library, because both readers that matter must take it without a word: it is a
// plain WAV header (float with the 18-byte format chunk and a fact chunk, which
// SoX expects) while the file stays within the 4 GiB a WAV header can count, and
// becomes RF64 (its reserved JUNK chunk turned into the ds64 chunk, as EBU Tech
// 3306 lays out) once it passes, so a render of any length reads back at its
// true length. Floats go out as they are; 16-bit output is rounded and clipped at
// full scale. Blocks of silence leave holes instead of written zeros, as
// `cp --sparse` does: they read back as zeros and take no disk space. Written
// data is handed to the disk as it goes, so the caller's final flush is short.
// Single-threaded; plain C++ and POSIX.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::offline {

class WavFileWriter {
public:
    enum class Sample { Float32, Int16 };

    // A writer for fd, which must be empty, open for writing and seekable.
    WavFileWriter(int fd, int rate, Sample sample);

    // Appends mono frames; false when the file could not take them (see error()).
    bool write(const float* frames, size_t count);
    // Writes the final header; false when that, or an earlier write, failed.
    // The descriptor stays open: flushing and naming the file are the caller's.
    bool finish();

    // What went wrong ("No space left on device"); empty when nothing did.
    std::string error() const;
    uint64_t framesWritten() const { return frames_; }
    // Bytes of header before the first frame, for a sample format.
    static size_t headerBytes(Sample sample);

private:
    bool put(const void* data, size_t bytes, uint64_t at);
    std::vector<unsigned char> header(bool rf64) const;

    int fd_;
    int rate_;
    Sample sample_;
    uint64_t frames_ = 0;
    uint64_t end_ = 0; // the file's length so far, holes included
    uint64_t writtenBack_ = 0; // where the disk was last asked to start writing
    int errno_ = 0;
    std::vector<int16_t> converted_;
};

} // namespace platform::offline
