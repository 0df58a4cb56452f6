// SPDX-License-Identifier: MIT
#pragma once
// A player of one sound file, played once from the start at a gain. Its reports
// (end, decode error, interruption start and end) reach the delegate on the main
// thread, one at a time; after stop() no report comes.
#include "platform/Error.h"
#include "platform/Url.h"

#include <memory>

namespace platform {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer* player, bool successfully) = 0;
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer* player, const Error& error) = 0;
    // The sound server or output device went away mid-play (or was not there at
    // play()): the player is paused. When the output is back it resumes where it
    // paused and the end of the interruption is reported.
    virtual void audioPlayerBeginInterruption(AudioPlayer* player) = 0;
    virtual void audioPlayerEndInterruption(AudioPlayer* player) = 0;
};

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // Not owned; the delegate outlives the player or clears itself first.
    virtual void setDelegate(AudioPlayerDelegate* delegate) = 0;
    virtual void setVolume(float volume) = 0;
    virtual bool prepareToPlay() = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    // initWithContentsOfURL:error: a player, or nothing and *error filled in.
    virtual std::unique_ptr<AudioPlayer> createPlayer(const Url& url, Error* error) = 0;
};

} // namespace platform
