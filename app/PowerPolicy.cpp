// SPDX-License-Identifier: MIT
#include "app/PowerPolicy.h"

#include "platform/Log.h"

platform::PowerLocks PowerPolicy::locksFor(const Activity& running, SleepPhase phase)
{
    const bool any = running.any();
    switch (phase) {
    case SleepPhase::Awake:
    case SleepPhase::GettingReady:
        // While getting ready the sleep waits on the delay lock: it goes only once all rests.
        return {any, any};
    case SleepPhase::Asleep:
        // Never a lock that holds the sleep back; the idle lock waits for what comes back.
        return {any, false};
    }
    return {};
}

PowerPolicy::PowerPolicy(platform::PowerManager* power)
    : mm_(HXMM::get()), power_(power), playback_(mm_->isPlayingPlayback())
{
    mm_->addStateObserver(this);
    if (power_)
        power_->setListener(this);
    update();
}

PowerPolicy::~PowerPolicy()
{
    if (power_) {
        power_->setListener(nullptr);
        power_->setLocks({});
    }
    // The manager may already have been replaced (tests reset it); only the one
    // this registered with is told.
    if (HXMM::existing() == mm_)
        mm_->removeStateObserver(this);
}

PowerPolicy::Activity PowerPolicy::running() const
{
    if (HXMM::existing() != mm_)
        return {};
    Activity a;
    a.mainSound = mm_->isMainSoundOn();
    a.recording = mm_->isRecordingOn();
    a.listening = mm_->isListeningOn();
    a.playback = playback_;
    return a;
}

void PowerPolicy::update()
{
    if (!power_)
        return;
    // Asked again only when the answer changes: the sample chain reports at every sample.
    const platform::PowerLocks wanted = locksFor(running(), phase_);
    if (asked_ && *asked_ == wanted)
        return;
    asked_ = wanted;
    power_->setLocks(wanted);
}

void PowerPolicy::systemWillSleep()
{
    if (phase_ != SleepPhase::Awake)
        return;
    phase_ = SleepPhase::GettingReady;
    if (HXMM::existing() != mm_) {
        phase_ = SleepPhase::Asleep;
        update();
        return;
    }
    mm_->prepareForSleep([this] {
        if (phase_ != SleepPhase::GettingReady)
            return; // woken up meanwhile
        phase_ = SleepPhase::Asleep;
        update();
    });
}

void PowerPolicy::systemDidWake()
{
    phase_ = SleepPhase::Awake;
    update(); // the delay lock again, before anything starts
    if (HXMM::existing() == mm_)
        mm_->wakeFromSleep();
}
