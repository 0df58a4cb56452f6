// SPDX-License-Identifier: MIT
#pragma once
// The desktop's sound-file players: each QtAudioPlayer decodes one file
// (SoundFileDecoder) and, while it plays, is a voice of the process's one
// AudioMixer. Its reports to the delegate are queued onto the main thread's
// event loop, so they never run inside the caller's play() or inside the
// mixer's pass; a report still queued when the player is stopped or destroyed
// is dropped.
#include "platform/AudioPlayer.h"
#include "platform/qt/AudioMixer.h"

#include <QObject>

#include <memory>
#include <string>

namespace platform::sndfile {
class SoundFileDecoder;
}

namespace platform::qt {

class QtAudioPlayer final : public platform::AudioPlayer, private MixerVoiceListener {
public:
    QtAudioPlayer(std::unique_ptr<sndfile::SoundFileDecoder> decoder, std::string path);
    ~QtAudioPlayer() override;

    void setDelegate(platform::AudioPlayerDelegate* delegate) override { delegate_ = delegate; }
    void setVolume(float volume) override;
    bool prepareToPlay() override;
    bool play() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }

    float volume() const { return volume_; }
    double duration() const;

private:
    void voiceFinished(bool decodeFailed) override;
    void voiceInterrupted() override;
    void voiceInterruptionEnded() override;
    // Queues a report; it is dropped if stop() comes first or the player goes.
    template <typename F>
    void post(F&& report);

    std::unique_ptr<sndfile::SoundFileDecoder> decoder_;
    std::string path_;
    platform::AudioPlayerDelegate* delegate_ = nullptr;
    float volume_ = 1.0f;
    bool playing_ = false;
    bool used_ = false; // the decoder has been read from; play() rewinds it first
    unsigned generation_ = 0;
    QObject guard_; // queued reports die with it
};

} // namespace platform::qt
