// SPDX-License-Identifier: MIT
#pragma once
// Keeps the window's remembered choices (RememberedChoices): made at start-up,
// it reads the file and gives the media manager its balance and the sleep
// timer its length and fade; it writes the file again whenever the timer's
// choice changes and, for the balance, when it goes at the end of the run.
// Main thread; it listens to the sleep timer of the media manager that exists
// when it is made, and must go before that manager.
#include "app/RememberedChoices.h"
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
    // Writes them if they differ from what the file holds.
    void save();

    void sleepTimerChanged() override;

private:
    std::string path_;
    HXMM* mm_;
    RememberedChoices saved_;
};
