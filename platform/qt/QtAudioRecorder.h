// SPDX-License-Identifier: MIT
#pragma once
// The desktop's microphone recorder: QAudioSource on the default input, written
// to a WAV file with libsndfile. The capture runs in push mode: the source's
// readyRead arrives on the main thread's event loop and the frames are written
// there, so no audio thread ever touches the file or the delegate.
//
// The file is kept readable at every moment: libsndfile rewrites the header
// after each write, so a process killed mid-take leaves a valid file holding
// all but the last instants. A write that fails (disk full, file-size limit)
// ends the take: the file is closed with a header that matches what reached
// the disk, and the delegate hears an encode error.
#include "platform/AudioRecorder.h"

#include <QAudioDevice>
#include <QObject>

#include <memory>
#include <string>

class QAudioSource;
class QIODevice;
struct sf_private_tag;

namespace platform::qt {

class QtAudioRecorder final : public QObject, public platform::AudioRecorder {
    Q_OBJECT
public:
    QtAudioRecorder(std::string path, const platform::RecordSettings& settings);
    ~QtAudioRecorder() override;

    void setDelegate(platform::AudioRecorderDelegate* delegate) override { delegate_ = delegate; }
    bool prepareToRecord() override;
    bool record() override;
    void stop() override;
    bool isRecording() const override { return recording_; }

    const std::string& path() const { return path_; }

private:
    void readAvailable();
    // Writes whole frames of pending_; false (and the take ended) when the disk refuses them.
    bool writePending();
    void endTake();
    // Writes what is left, closes the file and reports the end (unless a failed write already did).
    void finishTake(bool successfully);
    void closeFile();
    void captureFailed();

    std::string path_;
    platform::RecordSettings settings_;
    platform::AudioRecorderDelegate* delegate_ = nullptr;
    sf_private_tag* file_ = nullptr;
    QAudioSource* source_ = nullptr;
    QIODevice* io_ = nullptr;
    QByteArray pending_; // captured bytes short of a whole frame
    bool recording_ = false;
    unsigned generation_ = 0;
};

} // namespace platform::qt
