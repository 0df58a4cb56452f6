// SPDX-License-Identifier: MIT
#pragma once
// PlayStatusLine: what `noisebed play` tells its terminal while it plays. On a
// terminal, one line rewritten in place: the noise's colour now and the sleep
// timer's time left ("playing pink noise, sleep timer 29:41 left"), or why no
// sound comes out. Not on a terminal, nothing but the sound output's loss and
// return, one line each, since the sound stopping is the command's business
// too. The program's log is not here: it goes to the journal.
//
// Watches the media manager (as a state observer) and its sleep timer, and
// unregisters from both when it goes; not owned by either. Main thread only.
#include "media/HXMM.h"
#include "media/SleepTimer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace app {

class PlayStatusLine : public HXMMDelegate, public SleepTimerListener {
public:
    // What the line shows, gathered.
    struct State {
        bool playing = false;
        int32_t noiseType = 2;
        std::string outputProblem;
        bool timerSet = false;
        bool fading = false;
        std::chrono::milliseconds left{0};
    };
    static std::string text(const State& state);

    // out: where the line goes (stderr by default); a line in place only when it is a terminal.
    explicit PlayStatusLine(HXMM* mm, FILE* out = stderr);
    ~PlayStatusLine() override;
    PlayStatusLine(const PlayStatusLine&) = delete;
    PlayStatusLine& operator=(const PlayStatusLine&) = delete;

    // Takes the line away (before the process leaves, or a line of other output).
    void clear();
    // One line of the command's own ("noisebed play: <text>") above the status line, which is drawn again.
    void say(const std::string& text);

    void recordingStateChangeToRecording(bool) override {}
    void playingRecordPlaybackStateChangedToPlaying(bool) override {}
    void playingNoisesStateChangedToPlaying(bool playing) override;
    void outputStatusChanged(const std::string& message) override;
    void noiseTypeChanged(int32_t type) override;
    void sleepTimerChanged() override { show(); }

private:
    State state() const;
    void show();
    int columns() const;

    HXMM* mm_;
    FILE* out_;
    bool terminal_;
    bool visible_ = false;
    bool playing_ = false;
    int32_t noiseType_;
    std::string problem_;
    std::string shown_;
};

} // namespace app
