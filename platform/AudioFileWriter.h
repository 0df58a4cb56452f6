// SPDX-License-Identifier: MIT
#pragma once
// Writes 16-bit PCM WAV files frame block by frame block, for takes cut out of
// a stream (the night listener, `noisebed detect`). A file written in place is
// complete and readable at every moment, so a process that dies mid-take
// leaves a valid take, and it is forced to disk at least every ten seconds, so
// a power cut loses at most that much; a file written "whole only" has no name
// until close() and never appears half-written. A write the disk refuses keeps
// what was written before and fails every later write.
#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    // Appends interleaved frames; false, with *error, when they could not all be written.
    virtual bool write(const int16_t* frames, size_t count, Error* error) = 0;
    virtual int64_t framesWritten() const = 0;
    // Forces what was written to disk, with a header that matches it. False,
    // with *error, when the disk refuses.
    virtual bool flush(Error* error) = 0;
    // Finishes the file and forces it to disk; a "whole only" file gets its
    // name here. False, with *error, when that fails: a "whole only" file is
    // then gone, one in place keeps what reached the disk.
    virtual bool close(Error* error) = 0;
    // Drops the file, whatever was written (only the file this writer made).
    virtual void discard() = 0;
    // Where the file is (or, "whole only", will be once closed): the name asked
    // for, or the next free one when that was taken.
    virtual std::string path() const = 0;
    // False once a file written in place was removed, moved or replaced (or
    // its folder was); a whole-only file, nameless until closed, always is.
    virtual bool stillInPlace() const = 0;
};

enum class WriteMode { InPlace, WholeOnly };
// When the name asked for is taken: fail, or take the next free one of
// "<stem>_2<ext>", "<stem>_3<ext>", ... (the store's rule for two takes within one second).
enum class NameTaken { Fail, NextFree };

class AudioFileWriterFactory {
public:
    virtual ~AudioFileWriterFactory() = default;
    // A new WAV file at path; never replaces an existing file.
    virtual std::unique_ptr<AudioFileWriter> createWriter(const std::string& path, int sampleRate, int channels,
                                                          WriteMode mode, Error* error,
                                                          NameTaken taken = NameTaken::Fail) = 0;
};

} // namespace platform
