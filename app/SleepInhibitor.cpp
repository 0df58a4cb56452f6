// SPDX-License-Identifier: MIT
#include "app/SleepInhibitor.h"

#include "platform/Services.h"

SleepInhibitor::SleepInhibitor()
    : mm_(HXMM::get())
{
    mm_->addStateObserver(this);
}

SleepInhibitor::~SleepInhibitor()
{
    // The manager may already have been replaced (tests reset it); only the one
    // this registered with is told.
    if (HXMM::existing() == mm_)
        mm_->removeStateObserver(this);
}

void SleepInhibitor::playingNoisesStateChangedToPlaying(bool playing)
{
    platform::services().application->setSleepInhibited(playing);
}
