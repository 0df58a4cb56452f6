// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioRecorder.h"

#include "platform/FileName.h"
#include "platform/Log.h"
#include "platform/sndfile/WavFileWriter.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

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
    if (recording_ || writer_)
        return true;
    platform::Error error;
    writer_ = platform::sndfile::WavFileWriter::create(
        path_,
        {static_cast<int>(settings_.sampleRate), settings_.numberOfChannels,
         platform::sndfile::WavFileWriter::Sample::Int16},
        platform::WriteMode::InPlace, &error, platform::NameTaken::NextFree);
    if (!writer_) {
        failure_ = error;
        return false;
    }
    // Taken meanwhile (another window, `detect`): the take is the next free name.
    path_ = writer_->path();
    made_ = true;
    fileId_ = writer_->fileId();
    return true;
}

bool QtAudioRecorder::record()
{
    if (recording_)
        return true;
    if (!writer_ && !prepareToRecord())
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

std::string QtAudioRecorder::fileName() const
{
    return made_ ? platform::baseName(path_) : std::string();
}

void QtAudioRecorder::captureFrames(const int16_t* frames, size_t count)
{
    writeFrames(frames, count);
}

void QtAudioRecorder::captureGap(size_t count)
{
    if (!recording_ || !writer_)
        return;
    HXLog("%.2f s of the microphone were lost (the program fell behind); \"%@\" holds silence there",
          double(count) / settings_.sampleRate, platform::baseName(path_));
    // Written as zeros of the same length, in blocks long enough to become holes in the file.
    static const std::vector<int16_t> silence(size_t(16384) * 8, 0);
    const size_t block = silence.size() / size_t(std::max(1, settings_.numberOfChannels));
    const unsigned generation = generation_;
    for (size_t done = 0; done < count && generation == generation_;) {
        const size_t n = std::min(block, count - done);
        writeFrames(silence.data(), n);
        done += n;
    }
}

void QtAudioRecorder::writeFrames(const int16_t* frames, size_t count)
{
    if (!recording_ || !writer_)
        return;
    const int64_t before = writer_->framesWritten();
    platform::Error ignored;
    const bool ok = writer_->write(frames, count, &ignored);
    frames_ += writer_->framesWritten() - before;
    if (ok && !writer_->stillInPlace()) {
        // Removed (or its folder) while written: what it held is gone, and
        // writing on into a file nobody can reach would lose the rest too.
        const platform::Error error {"The recording \"" + platform::baseName(path_)
                                     + "\" was removed while it was recorded."};
        failure_ = error;
        endTake(false);
        report([this, error](platform::AudioRecorderDelegate* d) { d->audioRecorderFileDidVanish(this, error); });
        return;
    }
    if (ok)
        return;
    // The disk refused the frames: the take ends here, with a file that holds
    // what was written before and a header that says so.
    const platform::Error error {"The recording \"" + platform::baseName(path_) + "\" could not be written ("
                                 + writer_->error() + ")."};
    failure_ = error;
    endTake(false);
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
    if (!writer_)
        return;
    platform::Error error;
    writer_->close(&error);
    writer_.reset();
}

bool QtAudioRecorder::flush(platform::Error* error)
{
    // No take open: nothing to keep.
    return !writer_ || writer_->flush(error);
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
    if (writer_) {
        // Still open (prepared, never started): the writer removes its own file.
        writer_->discard();
        writer_.reset();
        made_ = false;
        return true;
    }
    // Only a file this recorder made, and only while the name still leads to it.
    if (!made_ || !platform::sndfile::WavFileWriter::sameFile(path_, fileId_))
        return true;
    made_ = false;
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        failure_.localizedDescription =
            "\"" + platform::baseName(path_) + "\" cannot be removed (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

} // namespace platform::qt
