// SPDX-License-Identifier: MIT
#pragma once
// The application's power policy. While anything runs through the night - the
// main sound, RECORD, LISTEN or PLAYBACK - the machine does not suspend on its
// own (an idle lock) and a suspend the user asks for waits a moment (a
// sleep-delay lock) for the program to get ready; when nothing runs, both go.
// The user's own suspend is never refused.
//
// When the machine is about to sleep, the media manager brings everything to
// rest (takes ended on disk, the output faded out) and only then is the
// sleep-delay lock let go; the idle lock stays for what comes back. When the
// machine wakes, the sleep-delay lock is taken again and what ran goes on.
//
// It watches the media manager's reports as an observer, so it holds for the
// window and for `noisebed play` alike. Main thread; registers with the media
// manager that exists when it is made and leaves it when it goes. The power
// manager is not owned and may be null (nothing is held then, and sleep news
// never comes).
#include "media/HXMM.h"
#include "platform/PowerManager.h"

#include <optional>

class PowerPolicy : public HXMMDelegate, public platform::PowerListener {
public:
    // What runs, counting what rests while the machine sleeps and comes back after it.
    struct Activity {
        bool mainSound = false;
        bool recording = false;
        bool listening = false;
        bool playback = false;
        bool any() const { return mainSound || recording || listening || playback; }
    };
    enum class SleepPhase {
        Awake,
        GettingReady, // the machine is about to sleep; the media manager brings everything to rest
        Asleep,       // everything rests; the sleep may go ahead
    };

    // The locks for what runs in a phase of the machine's sleep.
    static platform::PowerLocks locksFor(const Activity& running, SleepPhase phase);

    explicit PowerPolicy(platform::PowerManager* power);
    ~PowerPolicy() override;
    PowerPolicy(const PowerPolicy&) = delete;
    PowerPolicy& operator=(const PowerPolicy&) = delete;

    SleepPhase phase() const { return phase_; }
    Activity running() const;

    // HXMMDelegate: every report may change what runs.
    void recordingStateChangeToRecording(bool) override { update(); }
    // Playback is taken at its word: its NO comes before its player stops.
    void playingRecordPlaybackStateChangedToPlaying(bool playing) override
    {
        playback_ = playing;
        update();
    }
    void playingNoisesStateChangedToPlaying(bool) override { update(); }
    void listeningStateChangeToListening(bool) override { update(); }
    void inputStatusChanged(const std::string&) override { update(); }

    // platform::PowerListener
    void systemWillSleep() override;
    void systemDidWake() override;

private:
    void update();

    HXMM* mm_;
    platform::PowerManager* power_;
    SleepPhase phase_ = SleepPhase::Awake;
    std::optional<platform::PowerLocks> asked_;
    bool playback_ = false;
};
