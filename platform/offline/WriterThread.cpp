// SPDX-License-Identifier: MIT
#include "platform/offline/WriterThread.h"

namespace platform::offline {

WriterThread::WriterThread(Sink sink, size_t blockSamples)
    : sink_(std::move(sink))
    , slots_(kBlocksInFlight)
{
    for (Slot& s : slots_)
        s.memory.resize(blockSamples);
    // The thread starts only after the slots are sized, because run() reads them.
    thread_ = std::thread([this] { run(); });
}

WriterThread::~WriterThread()
{
    // finished_ makes a second finish() return at once, so destruction after an explicit finish
    // joins only once.
    finish();
}

float* WriterThread::acquire()
{
    if (finished_ || failed())
        return nullptr;
    // Waits only while all kBlocksInFlight slots are filled and not yet written.
    free_.acquire();
    acquired_ = true;
    return slots_[next_].memory.data();
}

void WriterThread::submit(const float* samples, size_t count)
{
    if (!acquired_)
        return;
    Slot& s = slots_[next_];
    s.samples = samples;
    s.count = count;
    s.last = false;
    acquired_ = false;
    // Advances in the same ring order as run()'s index, so the sink sees blocks in the order they
    // were submitted.
    next_ = (next_ + 1) % slots_.size();
    filled_.release();
}

bool WriterThread::finish()
{
    if (!finished_) {
        finished_ = true;
        // A block taken by acquire() but never submitted already holds a free count, so its slot
        // carries the end marker.
        if (!acquired_)
            free_.acquire();
        Slot& s = slots_[next_];
        s.samples = nullptr;
        s.count = 0;
        s.last = true;
        acquired_ = false;
        filled_.release();
        thread_.join();
    }
    return !failed();
}

void WriterThread::run()
{
    for (size_t at = 0;; at = (at + 1) % slots_.size()) {
        filled_.acquire();
        const Slot& s = slots_[at];
        if (s.last)
            return;
        // After a failure, slots still cycle but are not written, so the end marker is still
        // reached.
        if (!failed() && s.count > 0 && !sink_(s.samples, s.count))
            failed_.store(true, std::memory_order_release);
        free_.release();
    }
}

} // namespace platform::offline
