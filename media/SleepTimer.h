// SPDX-License-Identifier: MIT
#pragma once
// The sleep timer: after a chosen length of main sound it fades the main sound
// out and stops it, exactly as STOP does.
//
// The count runs only while the main sound plays; any stop of the main sound
// keeps the choice and the next start counts the whole length again. At zero
// the master mix fades to silence over the fade length (sample by sample, in
// the output: see platform::MasterFade), then the stop action runs. The fade
// is lifted half a second later (or at once by the next start), once whatever
// the output still mixed of the stopped sound is gone, so nothing of it is
// heard at full level. Recording and record
// playback are not the main sound and are never touched.
//
// The count is of playing time: while the machine sleeps it is paused (the
// main sound stops for the sleep and the count goes on from where it was when
// the sound starts again), and a fade under way when the machine goes to sleep
// is brought to its end at once, as if it had run its course.
//
// Runs on the main thread, on the platform's timers. The owner (the media
// manager) tells it every state report of the main sound; listeners are not
// owned and unregister themselves before they go.
#include "platform/MasterFade.h"
#include "platform/Timers.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SleepTimerListener {
public:
    virtual ~SleepTimerListener() = default;
    // The choice, the count's readout or the fade changed.
    virtual void sleepTimerChanged() = 0;
    // The fade is over and the main sound has been stopped (after sleepTimerChanged()).
    virtual void sleepTimerEnded() {}
};

class SleepTimer {
public:
    using Duration = std::chrono::milliseconds;

    // The choices a press of TIMER steps through, after Off.
    static constexpr std::array<std::chrono::minutes, 6> kSteps{std::chrono::minutes(15), std::chrono::minutes(30),
                                                                std::chrono::minutes(45), std::chrono::minutes(60),
                                                                std::chrono::minutes(90), std::chrono::minutes(120)};
    static constexpr Duration kDefaultFade = std::chrono::seconds(60);
    static constexpr Duration kMaxFade = std::chrono::seconds(600);
    static constexpr Duration kMaxLength = std::chrono::hours(24);

    // masterFade may be null (no output to fade: the stop comes at the end of
    // the fade length all the same).
    SleepTimer(platform::TimerService& timers, platform::MasterFade* masterFade, std::function<void()> stopMainSound);
    ~SleepTimer();
    SleepTimer(const SleepTimer&) = delete;
    SleepTimer& operator=(const SleepTimer&) = delete;

    void addListener(SleepTimerListener* listener);
    void removeListener(SleepTimerListener* listener);

    // One press of TIMER: Off -> 15 -> 30 -> 45 -> 60 -> 90 -> 120 min -> Off. From
    // a length set otherwise, the next longer step (Off after the longest).
    void step();
    // The chosen length, 0 for Off; clamped to 0..kMaxLength. While the main
    // sound plays the count starts over from the new length (a fade under way is lifted).
    void setLength(Duration length);
    Duration length() const { return length_; }
    bool isSet() const { return length_.count() > 0; }

    // Clamped to 0..kMaxFade; a fade already under way keeps its length.
    void setFadeLength(Duration fade);
    Duration fadeLength() const { return fade_; }

    // Every state report of the main sound, repeated values included.
    void mainSoundStateChanged(bool playing);

    // The machine is going to sleep: the count stops where it is, and the main
    // sound's stop that follows keeps it; the next start counts on from there.
    void pause();
    bool isPaused() const { return paused_; }
    // Brings a fade under way to its end now: the main sound stops as at zero
    // (nothing happens when no fade runs).
    void finishNow();

    bool isCounting() const { return counting_; }
    bool isFading() const { return fading_; }
    // Left until the fade begins while counting (0 while fading); the chosen length otherwise.
    Duration remaining() const;
    // What the TIMER key's readout shows: the remaining time or the chosen
    // length ("15:00", "1:30:00"), "OFF" when no length is chosen.
    std::string readout() const;

    // mm:ss, or h:mm:ss above an hour, whole seconds rounded up.
    static std::string formatDuration(Duration duration);

private:
    void startCount();
    void stopCountAndFade();
    void arm();
    void timeout();
    void beginFade();
    void finish();
    void liftNow();
    void notify();

    platform::TimerService& timers_;
    platform::MasterFade* masterFade_;
    std::function<void()> stopMainSound_;
    std::unique_ptr<platform::Timer> timer_;
    std::vector<SleepTimerListener*> listeners_;
    Duration length_{0};
    Duration fade_ = kDefaultFade;
    Duration deadline_{0}; // while counting: when the fade begins; while fading: when it ends
    bool playing_ = false;
    bool counting_ = false;
    bool fading_ = false;
    bool lifting_ = false; // stopped by the timer; the fade is lifted a moment later
    bool paused_ = false;  // the count waits for the main sound's return, with pausedLeft_ to go
    Duration pausedLeft_{0};
};
