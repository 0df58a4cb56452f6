// SPDX-License-Identifier: MIT
#include "FakeTimers.h"

#include <algorithm>
#include <limits>

namespace fakes {

// Each timer registers itself with its service for as long as it lives, so advance() and armed()
// can scan it; the destructor unregisters it.
class FakeTimerService::FakeTimer : public platform::Timer {
public:
    FakeTimer(FakeTimerService& service, std::function<void()> onTimeout)
        : service_(service), onTimeout_(std::move(onTimeout))
    {
        service_.timers_.push_back(this);
    }
    ~FakeTimer() override
    {
        auto& t = service_.timers_;
        t.erase(std::remove(t.begin(), t.end(), this), t.end());
    }
    void start(std::chrono::milliseconds delay) override
    {
        armed_ = true;
        // A negative delay is treated as zero, so the timer falls due at the current moment and
        // never before it. Starting again replaces the earlier due time.
        due_ = service_.now_ + std::max(std::chrono::milliseconds(0), delay);
    }
    void stop() override { armed_ = false; }

    FakeTimerService& service_;
    std::function<void()> onTimeout_;
    bool armed_ = false;
    std::chrono::milliseconds due_{0};
};

FakeTimerService::~FakeTimerService() = default;

std::unique_ptr<platform::Timer> FakeTimerService::createTimer(std::function<void()> onTimeout)
{
    return std::make_unique<FakeTimer>(*this, std::move(onTimeout));
}

int FakeTimerService::armed() const
{
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](FakeTimer* t) { return t->armed_; }));
}

void FakeTimerService::advance(std::chrono::milliseconds by)
{
    const std::chrono::milliseconds end = now_ + by;
    // Each pass rescans timers_ for the earliest armed timer due by end. The timer is disarmed
    // before its callback runs, so the callback may re-arm it, create timers or destroy timers
    // without disturbing the scan. The comparison is strict, so on a tie the timer earlier in
    // timers_ fires first.
    for (;;) {
        FakeTimer* next = nullptr;
        for (FakeTimer* t : timers_)
            if (t->armed_ && t->due_ <= end && (!next || t->due_ < next->due_))
                next = t;
        if (!next)
            break;
        // The callback sees the clock at the fired timer's own due time, not at end.
        now_ = std::max(now_, next->due_);
        next->armed_ = false;
        next->onTimeout_();
    }
    // The clock lands on end even when nothing fired: from 1'000'000 ms, advance(500ms) leaves it
    // at 1'000'500.
    now_ = end;
}

} // namespace fakes
