// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioRecorder.h"

#include "platform/FileName.h"
#include "platform/sndfile/WavHeader.h"

#include "platform/AudioQueue.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QMetaObject>

#include <sndfile.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::qt {

namespace {

constexpr qint64 kCaptureFragmentUs = 100000;

} // namespace

QtAudioRecorder::QtAudioRecorder(std::string path, const platform::RecordSettings& settings)
    : path_(std::move(path)), settings_(settings)
{
}

QtAudioRecorder::~QtAudioRecorder()
{
    // Going away mid-take: the file is closed valid, and nobody is told.
    if (io_)
        readAvailable();
    if (source_) {
        source_->disconnect(this);
        if (io_)
            io_->disconnect(this);
        source_->stop();
    }
    closeFile();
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
    if (!file_)
        return false;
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
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(settings_.sampleRate));
    format.setChannelCount(settings_.numberOfChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    source_ = new QAudioSource(device, format, this);
    // Small fragments: the server hands captured audio over (and the file
    // grows) several times a second instead of in multi-second bursts, so a
    // sudden end of the process loses little.
    source_->setBufferSize(format.bytesForDuration(kCaptureFragmentUs));
    connect(source_, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (recording_ && state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError)
            QMetaObject::invokeMethod(this, &QtAudioRecorder::captureFailed, Qt::QueuedConnection);
    });
    io_ = source_->start();
    if (!io_ || source_->error() == QAudio::OpenError || source_->error() == QAudio::FatalError) {
        delete source_;
        source_ = nullptr;
        io_ = nullptr;
        return false;
    }
    connect(io_, &QIODevice::readyRead, this, &QtAudioRecorder::readAvailable);
    pending_.clear();
    recording_ = true;
    return true;
}

void QtAudioRecorder::readAvailable()
{
    if (!io_ || !file_)
        return;
    pending_.append(io_->readAll());
    writePending();
}

bool QtAudioRecorder::writePending()
{
    const qsizetype frameBytes = static_cast<qsizetype>(sizeof(short)) * settings_.numberOfChannels;
    const qsizetype frames = pending_.size() / frameBytes;
    if (frames == 0)
        return true;
    const sf_count_t written =
        sf_writef_short(file_, reinterpret_cast<const short*>(pending_.constData()), frames);
    pending_.remove(0, frames * frameBytes);
    if (written == frames)
        return true;

    // The disk refused the frames: the take ends here, with a file that holds
    // what was written before.
    const std::string reason = sf_strerror(file_);
    platform::Error error { "The recording \"" + platform::baseName(path_) + "\" could not be written (" + reason + ")." };
    endTake();
    platform::sndfile::WavHeader::repair(path_);
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, error]() {
            if (generation == generation_ && delegate_)
                delegate_->audioRecorderEncodeErrorDidOccur(this, error);
        },
        Qt::QueuedConnection);
    return false;
}

void QtAudioRecorder::endTake()
{
    if (source_) {
        source_->disconnect(this);
        if (io_)
            io_->disconnect(this);
        source_->stop();
        source_->deleteLater();
    }
    source_ = nullptr;
    io_ = nullptr;
    pending_.clear();
    closeFile();
    recording_ = false;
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
    if (!recording_) {
        // Prepared but never started: the file stays, an empty valid WAV.
        closeFile();
        return;
    }
    finishTake(true);
}

void QtAudioRecorder::finishTake(bool successfully)
{
    // What the source still holds goes into the file before it is closed.
    readAvailable();
    if (!recording_)
        return; // that last write failed and has ended the take with its own report
    endTake();
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, successfully]() {
            if (generation == generation_ && delegate_)
                delegate_->audioRecorderDidFinishRecording(this, successfully);
        },
        Qt::QueuedConnection);
}

void QtAudioRecorder::captureFailed()
{
    if (!recording_)
        return;
    // The input went away: keep what was captured and end the take.
    finishTake(false);
}

} // namespace platform::qt
