// SPDX-License-Identifier: MIT
#include "app/RememberedChoicesWriter.h"

#include <utility>

// Delegates to the general constructor with a save that writes to path, which is moved into the
// lambda.
RememberedChoicesWriter::RememberedChoicesWriter(std::string path)
    : RememberedChoicesWriter([path = std::move(path)](const RememberedChoices& c) { return c.save(path); })
{
}

RememberedChoicesWriter::RememberedChoicesWriter(Save save) : save_(std::move(save)) {}

RememberedChoicesWriter::~RememberedChoicesWriter()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the thread cannot miss it between checking and waiting.
        ending_ = true;
        wake_.notify_one();
    }
    // No thread runs when write was never called.
    if (thread_.joinable())
        thread_.join();
}

void RememberedChoicesWriter::write(const RememberedChoices& choices)
{
    std::lock_guard lock(mutex_);
    // Overwrites any choices not yet taken, so only the newest are saved; the thread starts on the
    // first write.
    waiting_ = choices;
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void RememberedChoicesWriter::flush()
{
    std::unique_lock lock(mutex_);
    // Returns at once when nothing was handed over.
    idle_.wait(lock, [this] { return !waiting_ && !saving_; });
}

void RememberedChoicesWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return waiting_ || ending_; });
        // What waits is saved even when the writer is going: those are the last choices.
        if (!waiting_)
            return;
        const RememberedChoices choices = *std::exchange(waiting_, std::nullopt);
        saving_ = true;
        // The lock is dropped during the save, so write never waits for the disk.
        lock.unlock();
        save_(choices);
        lock.lock();
        saving_ = false;
        // Choices handed over during the save keep flush waiting for the next round.
        if (!waiting_)
            idle_.notify_all();
    }
}
