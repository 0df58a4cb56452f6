// SPDX-License-Identifier: MIT
#include "platform/offline/OfflineAudioQueueService.h"

#include "platform/Status.h"
#include "mix/MixMath.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace platform::offline {

using namespace platform;

// buffers owns the buffer headers and memory owns their float storage. enqueued holds the buffers
// waiting to be mixed, with the front one in use.
struct OfflineAudioQueueService::Queue {
    AudioQueueOutputCallback callback = nullptr;
    void* userData = nullptr;
    std::vector<std::unique_ptr<AudioQueueBuffer>> buffers;
    std::vector<std::vector<float>> memory;
    std::deque<AudioQueueBufferRef> enqueued;
    bool started = false;
};

OfflineAudioQueueService::OfflineAudioQueueService() = default;
OfflineAudioQueueService::~OfflineAudioQueueService() = default;

OSStatus OfflineAudioQueueService::newOutput(const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                                             void* userData, AudioQueueRef* outQueue)
{
    // mixInto reads exactly one float per frame, so only mono 4-byte frames are accepted, and only
    // while no other queue exists.
    if (queue_ || format.mChannelsPerFrame != 1 || format.mBytesPerFrame != 4)
        return kStatusInvalidParameter; // one mono float stream at a time
    queue_ = std::make_unique<Queue>();
    queue_->callback = callback;
    queue_->userData = userData;
    frontOffset_ = 0;
    *outQueue = reinterpret_cast<AudioQueueRef>(queue_.get());
    return kStatusOk;
}

OSStatus OfflineAudioQueueService::allocateBuffer(AudioQueueRef ref, uint32_t byteCapacity, AudioQueueBufferRef* out)
{
    // A handle is just the Queue's address, so one from a disposed queue or another source is
    // refused.
    if (!queue_ || reinterpret_cast<AudioQueueRef>(queue_.get()) != ref)
        return kStatusInvalidParameter;
    // Rounds the capacity up to whole floats with one float to spare: 4098 bytes gives 1025 floats
    // (4100 bytes). Moving an inner vector keeps its heap block, so mAudioData stays valid when
    // memory grows.
    queue_->memory.emplace_back(byteCapacity / 4 + 1);
    auto b = std::make_unique<AudioQueueBuffer>();
    b->mAudioData = queue_->memory.back().data();
    b->mAudioDataBytesCapacity = byteCapacity;
    *out = b.get();
    queue_->buffers.push_back(std::move(b));
    return kStatusOk;
}

OSStatus OfflineAudioQueueService::enqueueBuffer(AudioQueueRef ref, AudioQueueBufferRef buffer)
{
    if (!queue_ || reinterpret_cast<AudioQueueRef>(queue_.get()) != ref)
        return kStatusInvalidParameter;
    queue_->enqueued.push_back(buffer);
    return kStatusOk;
}

OSStatus OfflineAudioQueueService::start(AudioQueueRef ref)
{
    if (!queue_ || reinterpret_cast<AudioQueueRef>(queue_.get()) != ref)
        return kStatusInvalidParameter;
    // Until start, mixInto adds nothing, even with buffers enqueued.
    queue_->started = true;
    return kStatusOk;
}

OSStatus OfflineAudioQueueService::dispose(AudioQueueRef ref, bool)
{
    if (!queue_ || reinterpret_cast<AudioQueueRef>(queue_.get()) != ref)
        return kStatusInvalidParameter;
    // Frees every buffer, so all buffer refs from this queue are invalid afterwards. A new
    // newOutput is accepted from here on.
    queue_.reset();
    frontOffset_ = 0;
    return kStatusOk;
}

void OfflineAudioQueueService::addTo(float* out, size_t frames, int channels)
{
    if (channels == 1)
        mixInto(out, frames);
}

void OfflineAudioQueueService::mixInto(float* out, size_t frames, float gain)
{
    size_t done = 0;
    // An empty buffer (silent type) is handed back at most once per pull, so a
    // stream that keeps producing nothing cannot spin here.
    int emptyInARow = 0;
    while (done < frames && queue_ && queue_->started && !queue_->enqueued.empty()) {
        AudioQueueBufferRef front = queue_->enqueued.front();
        const size_t available = front->mAudioDataByteSize / 4;
        const auto* data = static_cast<const float*>(front->mAudioData);
        // Takes the smaller of the frames still wanted and the frames left in the front buffer.
        // The inner min keeps the subtraction from wrapping when the offset is past the end.
        // Example: 512 wanted, 300 available, offset 100 gives n = 200.
        const size_t n = std::min(frames - done, available - std::min(available, frontOffset_));
        mix::addScaled(out + done, data + frontOffset_, n, gain);
        done += n;
        frontOffset_ += n;
        if (frontOffset_ >= available) {
            // The counter is not reset by a non-empty buffer, so the third empty buffer met in one
            // call ends the pass. That buffer stays at the front.
            if (available == 0 && ++emptyInARow > 2)
                break;
            queue_->enqueued.pop_front();
            frontOffset_ = 0;
            Queue* q = queue_.get();
            // The callback may enqueue the buffer again at the back to refill it. The loop tests
            // queue_ again on each turn, so a callback that disposes the queue ends the pull.
            q->callback(q->userData, reinterpret_cast<AudioQueueRef>(q), front);
        }
    }
}

} // namespace platform::offline
