// SPDX-License-Identifier: MIT
#pragma once
// A clock that moves only when a test moves it, its single-shot timers, and a
// master fade that records what it was asked. advance() fires every timer that
// falls due on the way, in time order, each with the clock set to its moment.
#include "platform/MasterFade.h"
#include "platform/Timers.h"

#include <chrono>
#include <string>
#include <vector>

namespace fakes {

class FakeTimerService : public platform::TimerService {
public:
    ~FakeTimerService() override;

    std::chrono::milliseconds now() override { return now_; }
    std::unique_ptr<platform::Timer> createTimer(std::function<void()> onTimeout) override;

    void advance(std::chrono::milliseconds by);
    // Timers armed now.
    int armed() const;

    class FakeTimer;

private:
    friend class FakeTimer;
    std::chrono::milliseconds now_{1'000'000};
    std::vector<FakeTimer*> timers_;
};

class FakeMasterFade : public platform::MasterFade {
public:
    void startFadeOut(std::chrono::milliseconds length) override
    {
        calls.push_back("fade:" + std::to_string(length.count()));
        fading = true;
    }
    void cancelFade() override
    {
        calls.push_back("cancel");
        fading = false;
    }
    bool isFadeComplete() const override { return fading && complete; }

    std::vector<std::string> calls;
    bool fading = false;
    bool complete = true; // answer of isFadeComplete() while fading
};

} // namespace fakes
