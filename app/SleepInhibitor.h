// SPDX-License-Identifier: MIT
#pragma once
// The application's power policy: while the main sound plays, the machine is
// kept from suspending (a desktop would otherwise fall asleep in the middle of a
// night's noise bed); when it stops, the lock is let go. It watches the media
// manager's reports as an observer, so it holds for the window and for the
// headless commands alike. Main thread; registers with the media manager that
// exists when it is made and leaves it when it goes.
#include "media/HXMM.h"

class SleepInhibitor : public HXMMDelegate {
public:
    SleepInhibitor();
    ~SleepInhibitor() override;
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    void recordingStateChangeToRecording(bool) override {}
    void playingRecordPlaybackStateChangedToPlaying(bool) override {}
    void playingNoisesStateChangedToPlaying(bool playing) override;

private:
    HXMM* mm_;
};
