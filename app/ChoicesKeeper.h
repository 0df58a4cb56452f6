// SPDX-License-Identifier: MIT
#pragma once
// Keeps the window's remembered choices (RememberedChoices): made at start-up,
// it reads the file and gives the media manager its balance and the sleep
// timer its length and fade; it has the file written again whenever the
// timer's choice changes, when the balance is chosen (the slider let go) and
// at the end of the run, so a crash or a power cut keeps the last choices too.
// The writing is done off the main thread (RememberedChoicesWriter); the end
// of the run waits for it.
// Main thread; it listens to the sleep timer of the media manager that exists
// when it is made, and must go before that manager.
#include "app/RememberedChoices.h"
#include "app/RememberedChoicesWriter.h"
#include "media/HXMM.h"

#include <string>

class ChoicesKeeper : public SleepTimerListener {
public:
    explicit ChoicesKeeper(std::string path);
    ~ChoicesKeeper() override;
    ChoicesKeeper(const ChoicesKeeper&) = delete;
    ChoicesKeeper& operator=(const ChoicesKeeper&) = delete;

    // The choices as they stand now in the media manager.
    RememberedChoices current() const;
    // Has them written if they differ from what was last handed to the file; returns at once.
    void save();

    void sleepTimerChanged() override;

private:
    std::string path_;
    HXMM* mm_;
    RememberedChoices saved_; // what the file holds, or is about to
    RememberedChoicesWriter writer_;
};
