// SPDX-License-Identifier: MIT
#include "platform/sndfile/WavFileWriterFactory.h"

#include "platform/sndfile/WavFileWriter.h"

namespace platform::sndfile {

std::unique_ptr<platform::AudioFileWriter> WavFileWriterFactory::createWriter(const std::string& path, int sampleRate,
                                                                              int channels, platform::WriteMode mode,
                                                                              platform::Error* error,
                                                                              platform::NameTaken taken)
{
    // Every take is made as 16-bit PCM at the given rate and channel count; create() gives back
    // nothing, with *error naming the file, when the file cannot be made.
    return WavFileWriter::create(path, {sampleRate, channels, WavFileWriter::Sample::Int16}, mode, error, taken);
}

} // namespace platform::sndfile
