// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioRecorder.h"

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

namespace {

constexpr qint64 kCaptureFragmentUs = 100000;

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

bool repairWavFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    struct stat st {};
    bool ok = false;
    unsigned char head[12];
    if (::fstat(fileno(f), &st) == 0 && std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0
        && std::memcmp(head + 8, "WAVE", 4) == 0) {
        const long long fileSize = st.st_size;
        long long pos = 12;
        unsigned blockAlign = 0;
        while (pos + 8 <= fileSize) {
            unsigned char chunk[8];
            if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8)
                break;
            const uint32_t size = readLE32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
                unsigned char fmt[16];
                if (std::fread(fmt, 1, 16, f) != 16)
                    break;
                blockAlign = unsigned(fmt[12]) | unsigned(fmt[13]) << 8;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (blockAlign == 0)
                    break;
                const long long dataStart = pos + 8;
                long long dataBytes = fileSize - dataStart;
                dataBytes -= dataBytes % blockAlign;
                if (dataBytes > 0xFFFFFFFFLL - dataStart)
                    break;
                unsigned char field[4];
                writeLE32(field, static_cast<uint32_t>(dataBytes));
                std::fseek(f, static_cast<long>(pos + 4), SEEK_SET);
                std::fwrite(field, 1, 4, f);
                writeLE32(field, static_cast<uint32_t>(dataStart + dataBytes - 8));
                std::fseek(f, 4, SEEK_SET);
                std::fwrite(field, 1, 4, f);
                ok = std::fflush(f) == 0 && ::ftruncate(fileno(f), static_cast<off_t>(dataStart + dataBytes)) == 0;
                break;
            }
            pos += 8 + size + (size & 1);
        }
    }
    std::fclose(f);
    return ok;
}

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
    platform::Error error { "The recording \"" + baseName(path_) + "\" could not be written (" + reason + ")." };
    endTake();
    repairWavFile(path_);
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

QtAudioRecorderFactory::QtAudioRecorderFactory()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

std::unique_ptr<platform::AudioRecorder> QtAudioRecorderFactory::createRecorder(
    const platform::Url& url, const platform::RecordSettings& settings, platform::Error* error)
{
    auto fail = [error](std::string text) -> std::unique_ptr<platform::AudioRecorder> {
        if (error)
            error->localizedDescription = std::move(text);
        return nullptr;
    };
    if (settings.formatID != platform::kAudioFormatLinearPCM || settings.linearPCMIsFloat
        || settings.linearPCMIsBigEndian || settings.linearPCMBitDepth != 16)
        return fail("Only 16-bit little-endian integer linear PCM can be recorded.");
    if (settings.numberOfChannels < 1 || settings.numberOfChannels > 2)
        return fail("Only mono or stereo can be recorded, not " + std::to_string(settings.numberOfChannels)
                    + " channels.");
    if (settings.sampleRate < 8000 || settings.sampleRate > 192000
        || settings.sampleRate != static_cast<double>(static_cast<int>(settings.sampleRate)))
        return fail("A sample rate of " + std::to_string(settings.sampleRate) + " Hz cannot be recorded.");
    if (url.isEmpty())
        return fail("No file was named to record into.");
    const std::string path = url.path();
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("The folder of \"" + baseName(path) + "\" does not exist.");
    return std::make_unique<QtAudioRecorder>(path, settings);
}
