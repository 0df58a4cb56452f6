// SPDX-License-Identifier: MIT
#pragma once
// Saves the remembered choices on a thread of its own, so that the window never
// waits for the disk: a save forces the file to disk, which on a busy or sleepy
// drive takes from milliseconds to seconds. Only the newest choices wait to be
// written: a run of changes made while a save is under way gives one more save,
// not one per change.
//
// Made, fed and destroyed on one thread (the main thread). Its thread starts
// with the first write and ends when the writer goes, after saving what waits.
#include "app/RememberedChoices.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class RememberedChoicesWriter {
public:
    // Saves with save (called on the writer's thread); the default saves to path.
    using Save = std::function<bool(const RememberedChoices&)>;
    explicit RememberedChoicesWriter(std::string path);
    explicit RememberedChoicesWriter(Save save);
    ~RememberedChoicesWriter();
    RememberedChoicesWriter(const RememberedChoicesWriter&) = delete;
    RememberedChoicesWriter& operator=(const RememberedChoicesWriter&) = delete;

    // Hands the choices over and returns at once.
    void write(const RememberedChoices& choices);
    // Waits until everything handed over has been saved (or has failed).
    void flush();

private:
    void run();

    Save save_;
    std::mutex mutex_;
    std::condition_variable wake_; // the writer's thread: something waits, or the end
    std::condition_variable idle_; // flush(): nothing waits and no save is under way
    std::optional<RememberedChoices> waiting_;
    bool saving_ = false;
    bool ending_ = false;
    std::thread thread_;
};
