// SPDX-License-Identifier: MIT
#pragma once
// Joins the desktop's media controls to the media manager: the controls show
// whether the main sound plays and which colour it is ("Pink noise", "White
// noise"), following every report; Play and Pause start and stop the main
// sound as START and STOP do (and, like those keys, do nothing while a
// recording plays back). Raise and Quit go to what the owner gives.
//
// Main thread. It observes the media manager that exists when it is made and
// leaves it when it goes; the controls are not owned and must outlive it.
#include "media/HXMM.h"
#include "platform/MediaControls.h"

#include <functional>
#include <string>

class MediaControlsBridge : public HXMMDelegate, public platform::MediaControlsDelegate {
public:
    MediaControlsBridge(platform::MediaControls& controls, std::function<void()> raise, std::function<void()> quit);
    ~MediaControlsBridge() override;
    MediaControlsBridge(const MediaControlsBridge&) = delete;
    MediaControlsBridge& operator=(const MediaControlsBridge&) = delete;

    // "White noise", "Pink noise", "Brown noise"; "Silence" for type 0.
    static std::string titleForType(int32_t type);

    // HXMMDelegate (as an observer)
    void recordingStateChangeToRecording(bool) override {}
    void playingRecordPlaybackStateChangedToPlaying(bool) override {}
    void playingNoisesStateChangedToPlaying(bool playing) override;
    void noiseTypeChanged(int32_t type) override;

    // platform::MediaControlsDelegate
    void mediaControlsPlay() override;
    void mediaControlsPause() override;
    void mediaControlsRaise() override;
    void mediaControlsQuit() override;

private:
    platform::MediaControls& controls_;
    std::function<void()> raise_;
    std::function<void()> quit_;
    HXMM* mm_;
};
