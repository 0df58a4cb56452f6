// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioQueueService.h"

#include "platform/Status.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <deque>
#include <vector>

namespace platform::qt {

using platform::AudioQueueBuffer;
using platform::AudioQueueBufferRef;
using platform::AudioQueueRef;
using platform::OSStatus;

// One output queue: the device its sink reads from. The pending list is shared
// with whatever thread the sink reads on (the main one with the PulseAudio
// backend, but nothing here depends on that), hence its mutex; buffers that are
// not pending belong to the queue's owner alone.
class QtAudioQueue : public QIODevice {
public:
    QtAudioQueue(QtAudioQueueService* service, uint64_t serial, platform::AudioQueueOutputCallback callback,
                 void* userData)
        : service_(service), serial_(serial), callback_(callback), userData_(userData)
    {
        open(QIODevice::ReadOnly);
    }

    ~QtAudioQueue() override { stopSink(); }

    AudioQueueRef ref() { return reinterpret_cast<AudioQueueRef>(this); }
    QAudioSink* sink = nullptr;
    std::vector<std::unique_ptr<AudioQueueBuffer>> buffers;
    std::vector<std::unique_ptr<float[]>> memory;

    bool owns(AudioQueueBufferRef buffer) const
    {
        for (const auto& b : buffers)
            if (b.get() == buffer)
                return true;
        return false;
    }

    void enqueue(AudioQueueBufferRef buffer)
    {
        QMutexLocker lock(&mutex_);
        pending_.push_back(buffer);
    }

    void callBack(AudioQueueBufferRef buffer) { callback_(userData_, ref(), buffer); }

    void stopSink()
    {
        if (!sink)
            return;
        sink->stop();
        delete sink;
        sink = nullptr;
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxlen) override
    {
        qint64 written = 0;
        {
            QMutexLocker lock(&mutex_);
            while (written < maxlen && !pending_.empty()) {
                AudioQueueBufferRef buffer = pending_.front();
                const qint64 left = static_cast<qint64>(buffer->mAudioDataByteSize) - offset_;
                const qint64 n = std::min(left, maxlen - written);
                if (n > 0) {
                    std::memcpy(data + written, static_cast<const char*>(buffer->mAudioData) + offset_,
                                static_cast<size_t>(n));
                    written += n;
                    offset_ += n;
                }
                if (offset_ >= static_cast<qint64>(buffer->mAudioDataByteSize)) {
                    pending_.pop_front();
                    offset_ = 0;
                    // Through the event loop: the owner refills and re-enqueues from
                    // its own thread, outside the sink's code.
                    QtAudioQueueService* service = service_;
                    const uint64_t serial = serial_;
                    QMetaObject::invokeMethod(
                        service_, [service, serial, buffer] { service->handBack(serial, buffer); },
                        Qt::QueuedConnection);
                }
            }
        }
        // Nothing queued in time: silence keeps the stream running rather than
        // letting the sink fall idle.
        if (written < maxlen) {
            std::memset(data + written, 0, static_cast<size_t>(maxlen - written));
            written = maxlen;
        }
        return written;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QtAudioQueueService* service_;
    uint64_t serial_;
    platform::AudioQueueOutputCallback callback_;
    void* userData_;
    QMutex mutex_;
    std::deque<AudioQueueBufferRef> pending_;
    qint64 offset_ = 0; // bytes of the front pending buffer already given to the sink
};

QtAudioQueueService::QtAudioQueueService(QObject* parent) : QObject(parent) {}

QtAudioQueueService::~QtAudioQueueService()
{
    queues_.clear();
}

QtAudioQueue* QtAudioQueueService::find(AudioQueueRef ref) const
{
    if (!ref)
        return nullptr;
    for (const auto& [serial, queue] : queues_)
        if (queue->ref() == ref)
            return queue.get();
    return nullptr;
}

OSStatus QtAudioQueueService::newOutput(const platform::AudioStreamBasicDescription& format,
                                        platform::AudioQueueOutputCallback callback, void* userData,
                                        AudioQueueRef* outQueue)
{
    if (!callback || !outQueue)
        return platform::kStatusUnsupportedFormat;
    // Only what the noise stream plays: mono native-endian 32-bit float frames.
    if (format.mFormatID != platform::kAudioFormatLinearPCM ||
        !(format.mFormatFlags & platform::kAudioFormatFlagIsFloat) || format.mChannelsPerFrame != 1 ||
        format.mBitsPerChannel != 32 || format.mBytesPerFrame != 4 || format.mFramesPerPacket != 1 ||
        format.mSampleRate < 1000.0 || format.mSampleRate > 384000.0)
        return platform::kStatusUnsupportedFormat;

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return platform::kStatusNoOutputDevice;
    QAudioFormat qformat;
    qformat.setSampleRate(static_cast<int>(format.mSampleRate));
    qformat.setChannelCount(1);
    qformat.setSampleFormat(QAudioFormat::Float);

    const uint64_t serial = nextSerial_++;
    auto queue = std::make_unique<QtAudioQueue>(this, serial, callback, userData);
    queue->sink = new QAudioSink(device, qformat);
    queue->sink->setBufferSize(kSinkBufferBytes);
    *outQueue = queue->ref();
    queues_.emplace(serial, std::move(queue));
    return platform::kStatusOk;
}

OSStatus QtAudioQueueService::allocateBuffer(AudioQueueRef ref, uint32_t byteCapacity, AudioQueueBufferRef* outBuffer)
{
    QtAudioQueue* queue = find(ref);
    if (!queue)
        return platform::kStatusInvalidQueue;
    if (!outBuffer)
        return platform::kStatusInvalidBuffer;
    auto buffer = std::make_unique<AudioQueueBuffer>();
    queue->memory.push_back(std::make_unique<float[]>(byteCapacity / 4 + 1));
    buffer->mAudioData = queue->memory.back().get();
    buffer->mAudioDataBytesCapacity = byteCapacity;
    *outBuffer = buffer.get();
    queue->buffers.push_back(std::move(buffer));
    return platform::kStatusOk;
}

OSStatus QtAudioQueueService::enqueueBuffer(AudioQueueRef ref, AudioQueueBufferRef buffer)
{
    QtAudioQueue* queue = find(ref);
    if (!queue)
        return platform::kStatusInvalidQueue;
    if (!queue->owns(buffer) || buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity)
        return platform::kStatusInvalidBuffer;
    queue->enqueue(buffer);
    return platform::kStatusOk;
}

OSStatus QtAudioQueueService::start(AudioQueueRef ref)
{
    QtAudioQueue* queue = find(ref);
    if (!queue || !queue->sink)
        return platform::kStatusInvalidQueue;
    if (queue->sink->state() != QAudio::StoppedState)
        return platform::kStatusOk;
    queue->sink->start(queue);
    if (queue->sink->error() != QAudio::NoError || queue->sink->state() == QAudio::StoppedState)
        return platform::kStatusCannotStart;
    return platform::kStatusOk;
}

OSStatus QtAudioQueueService::dispose(AudioQueueRef ref, bool)
{
    // Immediate or not, the queue stops at once: nothing is left to drain for.
    QtAudioQueue* queue = find(ref);
    if (!queue)
        return platform::kStatusInvalidQueue;
    for (auto it = queues_.begin(); it != queues_.end(); ++it) {
        if (it->second.get() == queue) {
            queues_.erase(it); // stops the sink, frees the buffers
            break;
        }
    }
    return platform::kStatusOk;
}

void QtAudioQueueService::handBack(uint64_t serial, AudioQueueBufferRef buffer)
{
    const auto it = queues_.find(serial);
    if (it == queues_.end())
        return; // disposed meanwhile
    it->second->callBack(buffer);
}

} // namespace platform::qt
