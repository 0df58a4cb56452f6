// SPDX-License-Identifier: MIT
#pragma once
// The takes' writers: 16-bit PCM WAV files made by WavFileWriter, created
// exclusively. In place, a take is forced to disk at least every ten seconds;
// whole only, it gets its name when closed.
#include "platform/AudioFileWriter.h"

namespace platform::sndfile {

class WavFileWriterFactory : public platform::AudioFileWriterFactory {
public:
    std::unique_ptr<platform::AudioFileWriter> createWriter(const std::string& path, int sampleRate, int channels,
                                                            platform::WriteMode mode, platform::Error* error,
                                                            platform::NameTaken taken = platform::NameTaken::Fail) override;
};

} // namespace platform::sndfile
