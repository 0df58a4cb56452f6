// SPDX-License-Identifier: MIT
#pragma once
// The desktop's microphone recorder: the sound server's default input through
// PulseCapture, written to a new WAV file (created exclusively, never over an
// existing one) by WavFileWriter. The frames arrive on the main thread's event
// loop and are written there, so no audio thread ever touches the file or the
// delegate.
//
// The file is kept readable at every moment: its header is rewritten after
// each write, so a process killed mid-take leaves a valid file holding all but
// the last instants, and it is forced to disk at least every ten seconds (and
// by flush()), so a power cut loses at most that much. A write that fails (disk
// full, file-size limit) ends the take: the file is closed with a header that
// matches what reached the disk, and the delegate hears an encode error. When the input goes away
// mid-take (the sound server died), the take ends as it stands and the end is
// reported as unsuccessful; the capture keeps watching, and the delegate hears
// audioRecorderInputDidReturn() once the input delivers again. A recorder that
// could not start for want of an input watches the same way.
//
// The take stays true to the clock: frames the capture lost while the main
// thread was held up are written as silence of the same length (and logged),
// so every sound lies in the file at its time from the take's start. A file
// that vanishes while written (removed, or its folder with it) ends the take
// at once, with audioRecorderFileDidVanish(), rather than go on into a file
// nobody can reach. The take is made under the next free name when its own was
// taken meanwhile, and only a file the recorder made is ever removed.
//
// Reports are queued to the main thread and dropped once the take they belong
// to is over or the recorder is going away; nothing is reported from the
// destructor. The delegate may destroy the recorder from inside a report.
#include "platform/AudioRecorder.h"
#include "platform/qt/PulseCapture.h"
#include "platform/sndfile/WavFileWriter.h"

#include <QObject>

#include <memory>
#include <string>

namespace platform::qt {

class QtAudioRecorder final : public QObject, public platform::AudioRecorder, private PulseCaptureListener {
    Q_OBJECT
public:
    QtAudioRecorder(std::string path, const platform::RecordSettings& settings);
    ~QtAudioRecorder() override;

    void setDelegate(platform::AudioRecorderDelegate* delegate) override { delegate_ = delegate; }
    bool prepareToRecord() override;
    bool record() override;
    void stop() override;
    bool isRecording() const override { return recording_; }
    int64_t framesRecorded() const override { return frames_; }
    bool deleteRecording() override;
    bool flush(platform::Error* error) override;
    platform::Error failure() const override { return failure_; }
    std::string fileName() const override;

    const std::string& path() const { return path_; }

private:
    void captureFrames(const int16_t* frames, size_t count) override;
    void captureLost(const std::string& reason) override;
    void captureReturned() override;
    void captureGap(size_t count) override;
    // Into the file; a refused write or a vanished file ends the take with its report.
    void writeFrames(const int16_t* frames, size_t count);

    // Ends the take: the file is closed; the capture goes on watching only if asked.
    void endTake(bool keepWatching);
    void closeFile();
    // Queues a report for the delegate, dropped if this take is over by then.
    template <typename F>
    void report(F f);

    std::string path_;
    platform::RecordSettings settings_;
    platform::AudioRecorderDelegate* delegate_ = nullptr;
    std::unique_ptr<platform::sndfile::WavFileWriter> writer_;
    std::unique_ptr<PulseCapture> capture_;
    bool recording_ = false;
    bool watching_ = false; // no take, waiting for the input to come back
    int64_t frames_ = 0;
    bool made_ = false; // the file at path_ is this recorder's...
    platform::sndfile::WavFileWriter::FileId fileId_; // ...this one
    platform::Error failure_;
    unsigned generation_ = 0;
};

} // namespace platform::qt
