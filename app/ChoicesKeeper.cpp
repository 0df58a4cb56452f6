// SPDX-License-Identifier: MIT
#include "app/ChoicesKeeper.h"

#include <chrono>

// mm_ is taken once here, so the destructor can compare it with HXMM::existing() and skip the
// listener removal and the last save once the manager is no longer this one.
ChoicesKeeper::ChoicesKeeper(std::string path)
    : path_(std::move(path)), mm_(HXMM::get()), writer_(path_)
{
    // saved_ starts as what the file gave, so save() writes nothing until a choice differs from
    // it.
    saved_ = RememberedChoices::load(path_);
    mm_->setVolumesRelation(saved_.balance);
    // Without a sleep timer only the balance is applied and nothing listens for changes.
    if (SleepTimer* timer = mm_->sleepTimer()) {
        timer->setFadeLength(saved_.fade);
        timer->setLength(saved_.sleepTimer);
        timer->addListener(this);
    }
}

ChoicesKeeper::~ChoicesKeeper()
{
    if (HXMM::existing() != mm_)
        return;
    if (SleepTimer* timer = mm_->sleepTimer())
        timer->removeListener(this);
    // The writer saves this last change before it goes.
    save();
}

RememberedChoices ChoicesKeeper::current() const
{
    RememberedChoices c;
    c.balance = mm_->getVolumesRelation();
    if (SleepTimer* timer = mm_->sleepTimer()) {
        // duration_cast truncates to whole seconds, so a change of less than a second compares
        // equal and is not written.
        c.sleepTimer = std::chrono::duration_cast<std::chrono::seconds>(timer->length());
        c.fade = std::chrono::duration_cast<std::chrono::seconds>(timer->fadeLength());
    }
    return c;
}

void ChoicesKeeper::save()
{
    const RememberedChoices now = current();
    // A balance let go where it already was compares equal here and costs no write.
    if (now == saved_)
        return;
    writer_.write(now);
    saved_ = now;
}

void ChoicesKeeper::sleepTimerChanged()
{
    // The timer also reports its count once a second: only a new choice is written.
    SleepTimer* timer = mm_->sleepTimer();
    if (timer && std::chrono::duration_cast<std::chrono::seconds>(timer->length()) != saved_.sleepTimer)
        save();
}
