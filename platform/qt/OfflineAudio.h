// SPDX-License-Identifier: MIT
#pragma once
// Backends for rendering the main sound to a file instead of a sound device: an
// audio queue whose buffers are pulled by the renderer, and players whose samples
// are mixed into the renderer's blocks. Nothing here runs on a clock: time moves
// only when the renderer pulls frames, so the same random seed always gives the
// same output. A player's end is reported at the exact frame it ends, from inside
// the pull, so the next sample of a chain starts on the following frame.
#include "platform/Application.h"
#include "platform/AudioPlayer.h"
#include "platform/AudioQueue.h"

#include <deque>
#include <memory>
#include <vector>

class SoundFileDecoder;

class OfflineAudioQueueService : public platform::AudioQueueService {
public:
    OfflineAudioQueueService();
    ~OfflineAudioQueueService() override;

    platform::OSStatus newOutput(const platform::AudioStreamBasicDescription& format,
                                 platform::AudioQueueOutputCallback callback, void* userData,
                                 platform::AudioQueueRef* outQueue) override;
    platform::OSStatus allocateBuffer(platform::AudioQueueRef queue, uint32_t byteCapacity,
                                      platform::AudioQueueBufferRef* outBuffer) override;
    platform::OSStatus enqueueBuffer(platform::AudioQueueRef queue, platform::AudioQueueBufferRef buffer) override;
    platform::OSStatus start(platform::AudioQueueRef queue) override;
    platform::OSStatus dispose(platform::AudioQueueRef queue, bool immediate) override;

    // Adds the next frames of the running queue into out (mono). Buffers that are
    // used up go back through the queue's callback, which refills them. Without a
    // running queue nothing is added.
    void mixInto(float* out, size_t frames, float gain = 1.0f);

private:
    struct Queue;
    std::unique_ptr<Queue> queue_;
    size_t frontOffset_ = 0; // frames of the front buffer already used
};

class OfflineAudioPlayerFactory;

class OfflineAudioPlayer : public platform::AudioPlayer {
public:
    OfflineAudioPlayer(OfflineAudioPlayerFactory* owner, std::unique_ptr<SoundFileDecoder> decoder);
    ~OfflineAudioPlayer() override;

    void setDelegate(platform::AudioPlayerDelegate* delegate) override { delegate_ = delegate; }
    void setVolume(float volume) override { volume_ = volume; }
    bool prepareToPlay() override { return true; }
    bool play() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }

private:
    friend class OfflineAudioPlayerFactory;
    OfflineAudioPlayerFactory* owner_;
    std::unique_ptr<SoundFileDecoder> decoder_;
    platform::AudioPlayerDelegate* delegate_ = nullptr;
    float volume_ = 1.0f;
    bool playing_ = false;
    size_t startFrame_ = 0; // where in the current block it starts
    unsigned long mixedBlock_ = 0; // the last block it was mixed into
};

class OfflineAudioPlayerFactory : public platform::AudioPlayerFactory {
public:
    explicit OfflineAudioPlayerFactory(int sampleRate = 44100);
    ~OfflineAudioPlayerFactory() override;

    std::unique_ptr<platform::AudioPlayer> createPlayer(const platform::Url& url, platform::Error* error) override;

    // Adds every playing voice into out (mono); reports ends at their frame.
    void mixInto(float* out, size_t frames);

private:
    friend class OfflineAudioPlayer;
    void voiceStarted(OfflineAudioPlayer* player);
    void voiceGone(OfflineAudioPlayer* player);

    int sampleRate_;
    std::vector<OfflineAudioPlayer*> voices_;
    std::vector<float> scratch_;
    size_t blockCursor_ = 0; // the frame of the current block being reported, for voices started meanwhile
    unsigned long blockSerial_ = 0;
};

// No desktop around an offline render: nothing to keep awake, nothing to open.
class OfflineApplication : public platform::Application {
public:
    int beginBackgroundTask() override { return 0; }
    bool openURL(const std::string&) override { return false; }
    void setIdleTimerDisabled(bool) override {}
    void setSleepInhibited(bool) override {}
};
