// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioQueueService.h"

#include "platform/Status.h"
#include "platform/qt/AudioMixer.h"
#include "platform/qt/MixerStream.h"

#include <algorithm>
#include <array>
#include <vector>

namespace platform::qt {

using platform::AudioQueueBuffer;
using platform::AudioQueueBufferRef;
using platform::AudioQueueRef;
using platform::OSStatus;

namespace {
// Buffers one queue may have (the noise stream uses two).
constexpr size_t kMaxBuffers = 16;
} // namespace

// One output queue: its buffers, and those enqueued and not yet used up, in
// order, in a fixed ring (enqueueing allocates nothing).
class QtAudioQueue : public MixerStream {
public:
    QtAudioQueue(QtAudioQueueService* service, uint64_t serial, platform::AudioQueueOutputCallback callback,
                 void* userData)
        : service_(service), serial_(serial), callback_(callback), userData_(userData)
    {
    }

    // The handle is the queue's own address; find() turns it back only by matching a live queue,
    // so a disposed handle yields null instead of being dereferenced.
    AudioQueueRef ref() { return reinterpret_cast<AudioQueueRef>(this); }
    // The queue owns its buffers and their sample memory, so both are freed when it is erased.
    std::vector<std::unique_ptr<AudioQueueBuffer>> buffers;
    std::vector<std::unique_ptr<float[]>> memory;
    bool started = false;

    bool owns(AudioQueueBufferRef buffer) const
    {
        for (const auto& b : buffers)
            if (b.get() == buffer)
                return true;
        return false;
    }

    // A full ring refuses. The slot after the last is (head_ + count_) % 16, e.g. head_ 14 and
    // count_ 3 give slot 1. Mono float means one float per frame, so 4096 bytes add 1024 frames to
    // ready_.
    bool enqueue(AudioQueueBufferRef buffer)
    {
        if (count_ == pending_.size())
            return false;
        pending_[(head_ + count_) % pending_.size()] = buffer;
        ++count_;
        ready_ += buffer->mAudioDataByteSize / sizeof(float);
        return true;
    }

    // Only buffers that carried frames were counted in refills_ by mixInto(), so only those are
    // taken off here; the callback then gives the owner the buffer to refill.
    void handedBack(AudioQueueBufferRef buffer)
    {
        if (buffer->mAudioDataByteSize > 0 && refills_ > 0)
            --refills_;
        callback_(userData_, ref(), buffer);
    }

    // MixerStream
    size_t framesReady() const override { return ready_; }
    bool refillPending() const override { return refills_ > 0; }
    // Each mono sample is added into both channels of the interleaved stereo mix. With 512 frames
    // asked and a 1024-frame front buffer, the first pass stops halfway in it; the next pass
    // finishes it, advances head_ and posts it back.
    void mixInto(float* out, size_t frames) override
    {
        size_t done = 0;
        while (count_ > 0) {
            AudioQueueBufferRef buffer = pending_[head_];
            const size_t size = buffer->mAudioDataByteSize / sizeof(float);
            const size_t n = std::min(size - offset_, frames - done);
            const float* in = static_cast<const float*>(buffer->mAudioData) + offset_;
            float* o = out + done * 2;
            for (size_t i = 0; i < n; ++i) {
                o[2 * i] += in[i];
                o[2 * i + 1] += in[i];
            }
            done += n;
            offset_ += n;
            ready_ -= n;
            if (offset_ < size)
                break; // the pass ends inside this buffer
            // Used up: back to its owner through the event loop.
            head_ = (head_ + 1) % pending_.size();
            --count_;
            offset_ = 0;
            if (size > 0)
                ++refills_;
            // Copied out so the queued call needs nothing from this queue; the buffer is handed
            // back on the service's event loop, outside the mix pass, and the serial lets
            // handBack() drop it if the queue is gone by then.
            QtAudioQueueService* service = service_;
            const uint64_t serial = serial_;
            QMetaObject::invokeMethod(
                service_, [service, serial, buffer] { service->handBack(serial, buffer); }, Qt::QueuedConnection);
        }
    }

private:
    QtAudioQueueService* service_;
    uint64_t serial_;
    platform::AudioQueueOutputCallback callback_;
    void* userData_;
    std::array<AudioQueueBufferRef, kMaxBuffers> pending_{};
    size_t head_ = 0;
    size_t count_ = 0;
    size_t offset_ = 0;  // frames of the front buffer already mixed
    size_t ready_ = 0;   // frames enqueued and not yet mixed
    size_t refills_ = 0; // used-up buffers (with frames) not yet handed back
};

// A null mixer means the process's mixer is looked up when needed.
QtAudioQueueService::QtAudioQueueService(QObject* parent, AudioMixer* mixer) : QObject(parent), mixer_(mixer) {}

QtAudioQueueService::~QtAudioQueueService()
{
    // Every queue leaves the mixer before the queues are freed, so the mixer holds no pointer to a
    // freed stream; existing() is used so teardown looks up no new mixer.
    if (AudioMixer* m = mixer_ ? mixer_ : AudioMixer::existing())
        for (auto& [serial, queue] : queues_)
            m->removeStream(queue.get());
    queues_.clear();
}

AudioMixer* QtAudioQueueService::mixer() const
{
    return mixer_ ? mixer_ : AudioMixer::instance();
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
    // Null callback or handle pointer is refused before any format check.
    if (!callback || !outQueue)
        return platform::kStatusInvalidParameter;
    // Only what the noise stream plays: mono native-endian 32-bit float frames at the mix's rate.
    if (format.mFormatID != platform::kAudioFormatLinearPCM ||
        !(format.mFormatFlags & platform::kAudioFormatFlagIsFloat) || format.mChannelsPerFrame != 1 ||
        format.mBitsPerChannel != 32 || format.mBytesPerFrame != 4 || format.mFramesPerPacket != 1 ||
        format.mSampleRate != AudioMixer::kRate)
        return platform::kStatusUnsupportedFormat;
    // The output must be reachable before a queue is made, so a queue is never handed out with
    // nowhere to play.
    AudioMixer* m = mixer();
    if (!m || !m->connectOutput())
        return platform::kStatusNoOutputDevice;

    // Serials only count up, so a late hand-back can never match a newer queue.
    const uint64_t serial = nextSerial_++;
    auto queue = std::make_unique<QtAudioQueue>(this, serial, callback, userData);
    *outQueue = queue->ref();
    queues_.emplace(serial, std::move(queue));
    return platform::kStatusOk;
}

OSStatus QtAudioQueueService::allocateBuffer(AudioQueueRef ref, uint32_t byteCapacity, AudioQueueBufferRef* outBuffer)
{
    QtAudioQueue* queue = find(ref);
    if (!queue)
        return platform::kStatusInvalidQueue;
    // A queue holds at most kMaxBuffers buffers, the size of its pending ring.
    if (!outBuffer || queue->buffers.size() >= kMaxBuffers)
        return platform::kStatusInvalidBuffer;
    auto buffer = std::make_unique<AudioQueueBuffer>();
    // Rounds the capacity up to whole floats plus one: 10 bytes give 3 floats (12 bytes), and a
    // zero capacity still gets memory.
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
    // The buffer must belong to this queue, fit its capacity and hold whole floats, and the ring
    // must have room.
    if (!queue->owns(buffer) || buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity ||
        buffer->mAudioDataByteSize % sizeof(float) != 0 || !queue->enqueue(buffer))
        return platform::kStatusInvalidBuffer;
    return platform::kStatusOk;
}

OSStatus QtAudioQueueService::start(AudioQueueRef ref)
{
    QtAudioQueue* queue = find(ref);
    if (!queue)
        return platform::kStatusInvalidQueue;
    // Starting twice is accepted and adds the stream to the mixer only once.
    if (queue->started)
        return platform::kStatusOk;
    AudioMixer* m = mixer();
    if (!m || !m->addStream(queue))
        return platform::kStatusCannotStart;
    queue->started = true;
    return platform::kStatusOk;
}

OSStatus QtAudioQueueService::dispose(AudioQueueRef ref, bool)
{
    // Immediate or not, the queue stops at once: nothing is left to drain for.
    QtAudioQueue* queue = find(ref);
    if (!queue)
        return platform::kStatusInvalidQueue;
    // Leaves the mixer before being erased, so no further pass reads its buffers; hand-backs
    // already queued then find no serial and are dropped.
    if (AudioMixer* m = mixer_ ? mixer_ : AudioMixer::existing())
        m->removeStream(queue);
    // The map is keyed by serial, not by handle, so the queue is found by walking it.
    for (auto it = queues_.begin(); it != queues_.end(); ++it) {
        if (it->second.get() == queue) {
            queues_.erase(it);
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
    it->second->handedBack(buffer);
}

} // namespace platform::qt
