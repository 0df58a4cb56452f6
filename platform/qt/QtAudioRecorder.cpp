// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioRecorder.h"

#include "platform/FileName.h"
#include "platform/sndfile/WavHeader.h"

#include <QMetaObject>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform::qt {

QtAudioRecorder::QtAudioRecorder(std::string path, const platform::RecordSettings& settings)
    : path_(std::move(path)), settings_(settings)
{
}

QtAudioRecorder::~QtAudioRecorder()
{
    // Going away mid-take: what was captured goes into the file, the file is
    // closed valid, and nobody is told.
    delegate_ = nullptr;
    ++generation_;
    if (capture_ && recording_)
        capture_->drain();
    capture_.reset();
    closeFile();
}

template <typename F>
void QtAudioRecorder::report(F f)
{
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, f]() {
            if (generation == generation_ && delegate_)
                f(delegate_);
        },
        Qt::QueuedConnection);
}

bool QtAudioRecorder::prepareToRecord()
{
    if (recording_)
        return true;
    closeFile();
    SF_INFO info {};
    info.samplerate = static_cast<int>(settings_.sampleRate);
    info.channels = settings_.numberOfChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (!file_) {
        // A full disk can leave an empty file behind a failed open: no such file stays.
        const std::string why = sf_strerror(nullptr);
        ::unlink(path_.c_str());
        failure_.localizedDescription = "\"" + platform::baseName(path_) + "\" cannot be written (" + why + ")";
        return false;
    }
    // The header is rewritten after every write, so the file is complete and
    // readable at any moment of the take.
    sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return true;
}

bool QtAudioRecorder::record()
{
    if (recording_)
        return true;
    if (!file_ && !prepareToRecord())
        return false;
    if (!capture_)
        capture_ = std::make_unique<PulseCapture>(static_cast<int>(settings_.sampleRate),
                                                  settings_.numberOfChannels, static_cast<PulseCaptureListener*>(this));
    std::string reason;
    frames_ = 0;
    if (!capture_->start(&reason)) {
        // No input now: nothing is recorded, and the capture watches for its return.
        failure_.localizedDescription = reason;
        watching_ = true;
        return false;
    }
    watching_ = false;
    recording_ = true;
    return true;
}

void QtAudioRecorder::captureFrames(const int16_t* frames, size_t count)
{
    if (!recording_ || !file_)
        return;
    const sf_count_t written = sf_writef_short(file_, frames, sf_count_t(count));
    if (written > 0)
        frames_ += written;
    if (written == sf_count_t(count))
        return;
    // The disk refused the frames: the take ends here, with a file that holds
    // what was written before.
    const std::string reason = sf_strerror(file_);
    const platform::Error error {"The recording \"" + platform::baseName(path_) + "\" could not be written ("
                                 + reason + ")."};
    failure_ = error;
    endTake(false);
    platform::sndfile::WavHeader::repair(path_);
    report([this, error](platform::AudioRecorderDelegate* d) { d->audioRecorderEncodeErrorDidOccur(this, error); });
}

void QtAudioRecorder::captureLost(const std::string& reason)
{
    failure_.localizedDescription = reason;
    if (!recording_)
        return;
    // The input went away: keep what was captured, end the take, and watch for
    // the input's return.
    endTake(true);
    report([this](platform::AudioRecorderDelegate* d) { d->audioRecorderDidFinishRecording(this, false); });
}

void QtAudioRecorder::captureReturned()
{
    if (recording_ || !watching_)
        return;
    watching_ = false;
    // Nothing more to watch for; the delegate starts a new take (with a new recorder).
    capture_->stop();
    report([this](platform::AudioRecorderDelegate* d) { d->audioRecorderInputDidReturn(this); });
}

void QtAudioRecorder::endTake(bool keepWatching)
{
    recording_ = false;
    watching_ = keepWatching;
    if (!keepWatching && capture_)
        capture_->stop();
    closeFile();
    ++generation_;
}

void QtAudioRecorder::closeFile()
{
    if (file_)
        sf_close(file_);
    file_ = nullptr;
}

void QtAudioRecorder::stop()
{
    watching_ = false;
    if (!recording_) {
        // Prepared but never started: the file stays, an empty valid WAV.
        if (capture_)
            capture_->stop();
        closeFile();
        return;
    }
    // What the capture still holds goes into the file before it is closed.
    capture_->drain();
    if (!recording_)
        return; // that last write failed and has ended the take with its own report
    endTake(false);
    report([this](platform::AudioRecorderDelegate* d) { d->audioRecorderDidFinishRecording(this, true); });
}

bool QtAudioRecorder::deleteRecording()
{
    if (recording_)
        stop();
    closeFile();
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        failure_.localizedDescription =
            "\"" + platform::baseName(path_) + "\" cannot be removed (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

} // namespace platform::qt
