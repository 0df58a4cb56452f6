// SPDX-License-Identifier: MIT
#include "app/MediaControlsBridge.h"

// The controls start from the manager's current noise type and playing state; the delegate is set
// last, so Play or Pause from the desktop can only arrive once the observer is registered and the
// controls show that state.
MediaControlsBridge::MediaControlsBridge(platform::MediaControls& controls, std::function<void()> raise,
                                         std::function<void()> quit)
    : controls_(controls), raise_(std::move(raise)), quit_(std::move(quit)), mm_(HXMM::get())
{
    mm_->addStateObserver(this);
    controls_.setTitle(titleForType(mm_->noiseType()));
    controls_.setPlaying(mm_->isPlaying());
    controls_.setDelegate(this);
}

MediaControlsBridge::~MediaControlsBridge()
{
    controls_.setDelegate(nullptr);
    // The observer is removed only while the shared manager is still the one captured at
    // construction; if it has since been reset or replaced, mm_ is not called at all.
    if (HXMM::existing() == mm_)
        mm_->removeStateObserver(this);
}

std::string MediaControlsBridge::titleForType(int32_t type)
{
    // For example, type 2 gives "Pink noise"; 0, negatives and anything above 3 all give
    // "Silence".
    switch (type) {
    case 1: return "White noise";
    case 2: return "Pink noise";
    case 3: return "Brown noise";
    default: return "Silence";
    }
}

void MediaControlsBridge::playingNoisesStateChangedToPlaying(bool playing)
{
    controls_.setPlaying(playing);
}

void MediaControlsBridge::noiseTypeChanged(int32_t type)
{
    controls_.setTitle(titleForType(type));
}

void MediaControlsBridge::mediaControlsPlay()
{
    // START is disabled while a recording plays back; so is this.
    if (!mm_->isPlaying() && !mm_->isPlayingPlayback())
        mm_->start();
}

void MediaControlsBridge::mediaControlsPause()
{
    // A Pause while the main sound is already stopped does nothing.
    if (mm_->isPlaying())
        mm_->stop();
}

void MediaControlsBridge::mediaControlsRaise()
{
    if (raise_)
        raise_();
}

void MediaControlsBridge::mediaControlsQuit()
{
    if (quit_)
        quit_();
}
