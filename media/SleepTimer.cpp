// SPDX-License-Identifier: MIT
#include "media/SleepTimer.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstdio>

using namespace std::chrono;

namespace {
// How long past the fade's end the stop waits for the output to report the
// fade complete (an output that fell behind the clock), before stopping anyway.
constexpr milliseconds kFadeGrace(2000);
constexpr milliseconds kFadePoll(20);
// How long after the stop the silence is held before the fade is lifted.
constexpr milliseconds kLiftDelay(500);

long long wholeSecondsUp(milliseconds d)
{
    return d.count() <= 0 ? 0 : (d.count() + 999) / 1000;
}
} // namespace

SleepTimer::SleepTimer(platform::TimerService& timers, platform::MasterFade* masterFade,
                       std::function<void()> stopMainSound)
    : timers_(timers), masterFade_(masterFade), stopMainSound_(std::move(stopMainSound))
{
    timer_ = timers_.createTimer([this] { timeout(); });
}

SleepTimer::~SleepTimer() = default;

void SleepTimer::addListener(SleepTimerListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void SleepTimer::removeListener(SleepTimerListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void SleepTimer::step()
{
    Duration next{0};
    for (auto choice : kSteps) {
        if (choice > length_) {
            next = choice;
            break;
        }
    }
    setLength(next);
}

void SleepTimer::setLength(Duration length)
{
    length_ = std::clamp(length, Duration(0), Duration(kMaxLength));
    paused_ = false;
    liftNow();
    if (fading_) {
        // More time asked for (or none) while the fade runs: the sound comes back.
        fading_ = false;
        if (masterFade_)
            masterFade_->cancelFade();
    }
    if (playing_ && isSet()) {
        startCount();
    } else {
        counting_ = false;
        timer_->stop();
    }
    notify();
}

void SleepTimer::setFadeLength(Duration fade)
{
    fade_ = std::clamp(fade, Duration(0), Duration(kMaxFade));
}

void SleepTimer::mainSoundStateChanged(bool playing)
{
    if (playing == playing_)
        return; // the sample chain reports YES at every sample
    playing_ = playing;
    if (playing) {
        liftNow(); // before the new sound is mixed
        if (paused_) {
            paused_ = false;
            counting_ = true;
            deadline_ = timers_.now() + pausedLeft_;
            arm();
            notify();
        } else if (isSet()) {
            startCount();
            notify();
        }
        return;
    }
    if (counting_ || fading_) {
        stopCountAndFade();
        notify();
    }
}

void SleepTimer::pause()
{
    if (!counting_)
        return;
    pausedLeft_ = std::max(Duration(0), deadline_ - timers_.now());
    paused_ = true;
    counting_ = false;
    timer_->stop();
    notify();
}

void SleepTimer::finishNow()
{
    if (fading_)
        finish();
}

SleepTimer::Duration SleepTimer::remaining() const
{
    if (paused_)
        return pausedLeft_;
    if (counting_)
        return std::max(Duration(0), deadline_ - timers_.now());
    if (fading_)
        return Duration(0);
    return length_;
}

std::string SleepTimer::readout() const
{
    if (!isSet() && !fading_)
        return "OFF";
    return formatDuration(remaining());
}

std::string SleepTimer::formatDuration(Duration duration)
{
    const long long s = wholeSecondsUp(duration);
    char text[32];
    if (s > 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
    return text;
}

void SleepTimer::startCount()
{
    counting_ = true;
    fading_ = false;
    deadline_ = timers_.now() + length_;
    arm();
}

void SleepTimer::stopCountAndFade()
{
    counting_ = false;
    timer_->stop();
    if (fading_) {
        fading_ = false;
        if (masterFade_)
            masterFade_->cancelFade();
    }
}

void SleepTimer::arm()
{
    const Duration left = deadline_ - timers_.now();
    Duration delay = left;
    if (counting_ && !listeners_.empty() && left.count() > 0) {
        // Wake at the next change of the readout's whole second, not before.
        const Duration toNextSecond = left - Duration((wholeSecondsUp(left) - 1) * 1000);
        delay = std::min(left, toNextSecond);
    }
    timer_->start(std::max(Duration(0), delay));
}

void SleepTimer::liftNow()
{
    if (!lifting_)
        return;
    lifting_ = false;
    if (masterFade_)
        masterFade_->cancelFade();
}

void SleepTimer::timeout()
{
    if (lifting_) {
        liftNow();
        return;
    }
    const Duration now = timers_.now();
    if (counting_) {
        if (now >= deadline_) {
            beginFade();
        } else {
            arm();
            notify();
        }
        return;
    }
    if (!fading_)
        return;
    if (now < deadline_) {
        arm();
        return;
    }
    // The output mixes a little ahead of or behind the clock: stop once the mix is silent.
    if (masterFade_ && !masterFade_->isFadeComplete() && now < deadline_ + kFadeGrace) {
        timer_->start(kFadePoll);
        return;
    }
    finish();
}

void SleepTimer::beginFade()
{
    HXLog("fading out over %lld ms", static_cast<long long>(fade_.count()));
    counting_ = false;
    fading_ = true;
    deadline_ = timers_.now() + fade_;
    if (masterFade_)
        masterFade_->startFadeOut(fade_);
    arm();
    notify();
}

void SleepTimer::finish()
{
    // The state is settled before the stop: its report comes back in here.
    fading_ = false;
    counting_ = false;
    timer_->stop();
    if (stopMainSound_)
        stopMainSound_();
    lifting_ = true;
    timer_->start(kLiftDelay);
    notify();
    const std::vector<SleepTimerListener*> listeners = listeners_;
    for (SleepTimerListener* l : listeners)
        l->sleepTimerEnded();
}

void SleepTimer::notify()
{
    // A copy: a listener may unregister from inside its callback.
    const std::vector<SleepTimerListener*> listeners = listeners_;
    for (SleepTimerListener* l : listeners)
        l->sleepTimerChanged();
}
