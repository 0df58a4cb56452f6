// SPDX-License-Identifier: MIT
#pragma once
// WriterThread: the render's file is written on a thread of its own while the
// main thread computes the next blocks, so computing and writing overlap. A
// few blocks of memory go round: the main thread takes a free one (waiting
// only while all are in flight), the mix fills it, and it is handed over to be
// written; once written it is free again. Memory stays at those few blocks,
// whatever the length of the render.
//
// Threading: acquire(), submit() and finish() belong to one thread (the
// render's main thread); the sink runs on the writer's thread only and never
// calls engine code. The hand-over is two semaphores, no lock. After a failed
// write the remaining blocks are dropped and acquire() gives nothing, so the
// render stops early and reports it.
#include <cstddef>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>
#include <atomic>

namespace platform::offline {

class WriterThread {
public:
    // Writes count samples from samples; false when the file could not take them.
    using Sink = std::function<bool(const float* samples, size_t count)>;
    static constexpr size_t kBlocksInFlight = 4;

    // Blocks of blockSamples samples each; sink is called on the thread in the
    // order the blocks were submitted.
    WriterThread(Sink sink, size_t blockSamples);
    ~WriterThread();
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // A free block of blockSamples samples to fill; nullptr once a write failed.
    float* acquire();
    // Hands over count samples starting at samples, inside the block acquire()
    // gave last (a block may be handed over empty).
    void submit(const float* samples, size_t count);
    // Waits until everything handed over is written and ends the thread; false
    // when any write failed.
    bool finish();

    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    struct Slot {
        std::vector<float> memory;
        const float* samples = nullptr;
        size_t count = 0;
        bool last = false;
    };
    void run();

    Sink sink_;
    std::vector<Slot> slots_;
    std::counting_semaphore<kBlocksInFlight> free_{kBlocksInFlight};
    std::counting_semaphore<kBlocksInFlight> filled_{0};
    size_t next_ = 0;  // the slot the main thread fills next
    bool acquired_ = false;
    bool finished_ = false;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

} // namespace platform::offline
