// SPDX-License-Identifier: MIT
#pragma once
// The output audio queue the noise stream plays through: created with a stream
// format, a callback and user data, it plays the buffers enqueued on it in order
// and hands each played buffer back through the callback, always on the main
// thread's event loop. Every call returns a status, 0 for success.
#include <cstdint>

namespace platform {

using OSStatus = int32_t;

constexpr uint32_t kAudioFormatLinearPCM = 0x6C70636D; // 'lpcm'
constexpr uint32_t kAudioFormatFlagIsFloat = 1;

struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
};

struct AudioQueueBuffer {
    uint32_t mAudioDataBytesCapacity = 0;
    void* mAudioData = nullptr;
    uint32_t mAudioDataByteSize = 0;
};

class AudioQueue; // opaque: owned by the service that made it
using AudioQueueRef = AudioQueue*;
using AudioQueueBufferRef = AudioQueueBuffer*;
using AudioQueueOutputCallback = void (*)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer);

class AudioQueueService {
public:
    virtual ~AudioQueueService() = default;

    // On success *outQueue holds a new, stopped queue.
    virtual OSStatus newOutput(const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                               void* userData, AudioQueueRef* outQueue) = 0;
    // The buffer belongs to the queue and goes with it at dispose.
    virtual OSStatus allocateBuffer(AudioQueueRef queue, uint32_t byteCapacity, AudioQueueBufferRef* outBuffer) = 0;
    virtual OSStatus enqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer) = 0;
    virtual OSStatus start(AudioQueueRef queue) = 0;
    // Immediate: stops at once and frees the queue and its buffers; no callback follows.
    virtual OSStatus dispose(AudioQueueRef queue, bool immediate) = 0;
};

} // namespace platform
