// SPDX-License-Identifier: MIT
#pragma once
// The noise stream's queue for a render: instead of a sound device, the render's
// mix (mix::MasterMix) pulls frames out of the enqueued buffers as one of its sources, and each used-up buffer goes back
// through the queue's callback, which refills it. Nothing runs on a clock: time
// moves only when the renderer pulls, so the same seed gives the same output.
// One mono float queue at a time; single-threaded like the engines.
#include "mix/MixSource.h"
#include "platform/AudioQueue.h"

#include <cstddef>
#include <memory>

namespace platform::offline {

class OfflineAudioQueueService : public platform::AudioQueueService, public mix::MixSource {
public:
    OfflineAudioQueueService();
    ~OfflineAudioQueueService() override;

    platform::OSStatus newOutput(const platform::AudioStreamBasicDescription& format,
                                 platform::AudioQueueOutputCallback callback, void* userData,
                                 platform::AudioQueueRef* outQueue) override;
    platform::OSStatus allocateBuffer(platform::AudioQueueRef queue, uint32_t byteCapacity,
                                      platform::AudioQueueBufferRef* outBuffer) override;
    platform::OSStatus enqueueBuffer(platform::AudioQueueRef queue, platform::AudioQueueBufferRef buffer) override;
    platform::OSStatus start(platform::AudioQueueRef queue) override;
    platform::OSStatus dispose(platform::AudioQueueRef queue, bool immediate) override;

    // Adds the next frames of the running queue into out (mono). Buffers that are
    // used up go back through the queue's callback, which refills them. Without a
    // running queue nothing is added.
    void mixInto(float* out, size_t frames, float gain = 1.0f);

    // mix::MixSource: the queue's frames, mono (the render's mix is mono).
    void addTo(float* out, size_t frames, int channels) override;

private:
    struct Queue;
    std::unique_ptr<Queue> queue_;
    size_t frontOffset_ = 0; // frames of the front buffer already used
};

} // namespace platform::offline
