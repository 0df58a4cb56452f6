// SPDX-License-Identifier: MIT
#pragma once
// Takes written with libsndfile: 16-bit PCM WAV, little-endian. In place, the
// header is rewritten after every block, so the file is complete at any moment
// (a process that dies mid-take leaves a valid take). Whole only, the file is
// written unnamed (an O_TMPFILE in the target's folder, linked into place by
// close()), or, where the file system cannot do that, under a hidden temporary
// name renamed by close() and removed by discard() and the destructor; either
// way no half-written take ever carries the real name. Errors name the take,
// never a temporary file. Used on one thread at a time.
#include "platform/AudioFileWriter.h"

struct sf_private_tag;

namespace platform::sndfile {

class WavFileWriter : public platform::AudioFileWriter {
public:
    ~WavFileWriter() override;

    bool write(const int16_t* frames, size_t count, platform::Error* error) override;
    int64_t framesWritten() const override { return frames_; }
    bool close(platform::Error* error) override;
    void discard() override;

private:
    friend class WavFileWriterFactory;
    WavFileWriter() = default;

    std::string path_;     // the take's name
    std::string tempPath_; // the hidden name while writing, whole-only without O_TMPFILE
    int fd_ = -1;          // the unnamed file, whole-only with O_TMPFILE
    sf_private_tag* file_ = nullptr;
    int channels_ = 0;
    int64_t frames_ = 0;
    bool failed_ = false;
    platform::WriteMode mode_ = platform::WriteMode::InPlace;
};

class WavFileWriterFactory : public platform::AudioFileWriterFactory {
public:
    std::unique_ptr<platform::AudioFileWriter> createWriter(const std::string& path, int sampleRate, int channels,
                                                            platform::WriteMode mode,
                                                            platform::Error* error) override;
};

} // namespace platform::sndfile
