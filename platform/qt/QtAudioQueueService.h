// SPDX-License-Identifier: MIT
#pragma once
// QtAudioQueueService: the desktop's output audio queues. Each queue is a mono
// stream of the process's one mix (AudioMixer): the mixer takes the frames of the
// buffers enqueued on it, in order, as the output asks for them, and plays them
// on both channels beside the samples.
//
// Ownership: the service owns every queue it makes, and each queue owns its
// buffers; dispose() takes the queue out of the mix and frees it at once, and the
// service frees whatever is left when it goes. Callers hold only the opaque
// references.
//
// Threading: everything runs on the main thread. A buffer the mix has used up
// goes back to its owner through a queued invocation, never from inside the
// mix, so the callback can refill and re-enqueue at once; a hand-back still
// waiting in the event queue when its queue is disposed is dropped.
//
// Latency: a colour or volume change is heard after the buffers already
// queued (two of 93 ms) and what the output keeps buffered (about 200 ms).
#include "platform/AudioQueue.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

namespace platform::qt {

class AudioMixer;
class QtAudioQueue;

class QtAudioQueueService : public QObject, public platform::AudioQueueService {
    Q_OBJECT
public:
    // Its calls answer with the codes of platform/Status.h.

    // Queues play through mixer (the process's one when null).
    explicit QtAudioQueueService(QObject* parent = nullptr, AudioMixer* mixer = nullptr);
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
    AudioMixer* mixer() const;
    // Called (queued) when the mix has used up a buffer of a queue.
    void handBack(uint64_t serial, platform::AudioQueueBufferRef buffer);

    std::map<uint64_t, std::unique_ptr<QtAudioQueue>> queues_; // live queues by serial
    uint64_t nextSerial_ = 1;
    AudioMixer* mixer_;
};

} // namespace platform::qt
