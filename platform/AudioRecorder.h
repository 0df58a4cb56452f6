// SPDX-License-Identifier: MIT
#pragma once
// Captures the default audio input into a file with the given settings.
// prepareToRecord() creates (or replaces) the file; stop() closes it and then
// the end is reported. Reports reach the delegate on the main thread.
#include "platform/Error.h"
#include "platform/Url.h"

#include <cstdint>
#include <memory>

namespace platform {

struct RecordSettings {
    uint32_t formatID = 0;        // kAudioFormatLinearPCM
    double sampleRate = 0;        // frames per second
    int numberOfChannels = 0;
    int linearPCMBitDepth = 0;
    bool linearPCMIsBigEndian = false;
    bool linearPCMIsFloat = false;
};

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder* recorder, bool successfully) = 0;
    // A write failed (disk full, size limit): the take has ended, the file is closed.
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder* recorder, const Error& error) = 0;
};

class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    virtual void setDelegate(AudioRecorderDelegate* delegate) = 0;
    virtual bool prepareToRecord() = 0;
    virtual bool record() = 0;
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;
};

class AudioRecorderFactory {
public:
    virtual ~AudioRecorderFactory() = default;
    // initWithURL:settings:error: a recorder, or nothing and *error filled in.
    virtual std::unique_ptr<AudioRecorder> createRecorder(const Url& url, const RecordSettings& settings,
                                                          Error* error) = 0;
};

} // namespace platform
