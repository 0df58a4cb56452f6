// SPDX-License-Identifier: MIT
#pragma once
// Captures the default audio input into a file with the given settings.
// prepareToRecord() creates the file, never over an existing one; stop()
// closes it and then the end is reported. While a take is written it is forced
// to disk at least every ten seconds, with a header that matches its data. Reports reach the delegate on the main thread.
#include "platform/Error.h"
#include "platform/Url.h"

#include <cstdint>
#include <memory>
#include <string>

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
    // After the input went away (the take ended unsuccessfully) or could not be
    // opened (record() failed), the input delivers again. The delegate may
    // destroy the recorder from inside this report.
    virtual void audioRecorderInputDidReturn(AudioRecorder* recorder) { (void)recorder; }
    // The take's file (or its folder) was removed, moved or replaced while it
    // was written: the take has ended, and what it held is gone with the file.
    // The delegate may destroy the recorder from inside this report.
    virtual void audioRecorderFileDidVanish(AudioRecorder* recorder, const Error& error)
    {
        (void)recorder;
        (void)error;
    }
};

class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    virtual void setDelegate(AudioRecorderDelegate* delegate) = 0;
    virtual bool prepareToRecord() = 0;
    virtual bool record() = 0;
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;
    // Frames of the take that reached the file so far.
    virtual int64_t framesRecorded() const = 0;
    // Removes the take's file (ending the take first).
    virtual bool deleteRecording() = 0;
    // Forces what the take holds so far to disk, with a header that matches it
    // (before the machine sleeps); true when no take is open.
    virtual bool flush(Error* error) = 0;
    // Why the last record() failed or the take ended early; empty otherwise.
    virtual Error failure() const = 0;
    // The bare name the take is written under once prepared: the one asked
    // for, or the next free one ("_2", ...) when that was taken meanwhile.
    // Empty: as asked.
    virtual std::string fileName() const { return {}; }
};

class AudioRecorderFactory {
public:
    virtual ~AudioRecorderFactory() = default;
    // initWithURL:settings:error: a recorder, or nothing and *error filled in.
    virtual std::unique_ptr<AudioRecorder> createRecorder(const Url& url, const RecordSettings& settings,
                                                          Error* error) = 0;
};

} // namespace platform
