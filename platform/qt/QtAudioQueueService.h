// SPDX-License-Identifier: MIT
#pragma once
// QtAudioQueueService: the desktop's output audio queues, each a Qt Multimedia
// QAudioSink (float32 mono 44100 Hz on the default output, through the sound
// server) pulling from the buffers enqueued on it, in order.
//
// Ownership: the service owns every queue it makes, and each queue owns its sink
// and its buffers; dispose() frees them at once, and the service frees whatever is
// left when it goes. Callers hold only the opaque references.
//
// Threading: the sink pulls the buffers' bytes when it needs them; a buffer it has
// taken in full goes back to its owner through a queued invocation on the service's
// (main) thread, never from inside the sink's own code and never from another
// thread, so the callback can refill and re-enqueue at once. A hand-back still
// waiting in the event queue when its queue is disposed is dropped.
//
// Latency: the sink's buffer is one queue buffer's worth (16384 bytes, 93 ms), so
// the two buffers a stream keeps queued always cover it and the sink never runs dry
// in steady state, while a change of colour or volume is heard within about 190 ms.
#include "platform/AudioQueue.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

namespace platform::qt {

class QtAudioQueue;

class QtAudioQueueService : public QObject, public platform::AudioQueueService {
    Q_OBJECT
public:
    // Its calls answer with the codes of platform/Status.h.

    // The sink's buffer, in bytes.
    static constexpr int kSinkBufferBytes = 16384;

    explicit QtAudioQueueService(QObject* parent = nullptr);
    ~QtAudioQueueService() override;

    platform::OSStatus newOutput(const platform::AudioStreamBasicDescription& format,
                                 platform::AudioQueueOutputCallback callback, void* userData,
                                 platform::AudioQueueRef* outQueue) override;
    platform::OSStatus allocateBuffer(platform::AudioQueueRef queue, uint32_t byteCapacity,
                                      platform::AudioQueueBufferRef* outBuffer) override;
    platform::OSStatus enqueueBuffer(platform::AudioQueueRef queue, platform::AudioQueueBufferRef buffer) override;
    platform::OSStatus start(platform::AudioQueueRef queue) override;
    platform::OSStatus dispose(platform::AudioQueueRef queue, bool immediate) override;

private:
    friend class QtAudioQueue;
    QtAudioQueue* find(platform::AudioQueueRef ref) const;
    // Called (queued) when a queue's sink has taken a whole buffer.
    void handBack(uint64_t serial, platform::AudioQueueBufferRef buffer);

    std::map<uint64_t, std::unique_ptr<QtAudioQueue>> queues_; // live queues by serial
    uint64_t nextSerial_ = 1;
};

} // namespace platform::qt
