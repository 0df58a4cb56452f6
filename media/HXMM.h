// SPDX-License-Identifier: MIT
#pragma once
// The media manager: the one process-wide object through which the screens drive
// all sound. It owns the three engines (noise generator, random sample player,
// recorder), couples noise and samples into one main sound that starts and stops
// as a whole, turns the balance into the two volumes and gathers the engines'
// reports into three state callbacks for one listener, the main screen.
//
// The listener is not owned: the main screen outlives every callback it could
// receive and unregisters itself (setDelegate(nullptr)) before it goes.
//
// Across the machine's sleep it brings everything to rest and back: before
// the sleep, takes are ended on disk, the output fades out quickly and the
// sound stops; after it, what ran goes on (the main sound, RECORD in a new
// take, LISTEN), through the same recovery as after a lost sound server.
#include "media/SleepTimer.h"
#include "noise/NoiseGenerator.h"
#include "platform/AudioOutputStatus.h"
#include "platform/Url.h"
#include "recorder/HXRecorder.h"
#include "sampleplayer/HXRandMusicPlayer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>


class HXMMDelegate {
public:
    virtual ~HXMMDelegate() = default;
    virtual void recordingStateChangeToRecording(bool recording) = 0;
    virtual void playingRecordPlaybackStateChangedToPlaying(bool playing) = 0;
    virtual void playingNoisesStateChangedToPlaying(bool playing) = 0;
    // Why the sound output cannot play, in one line; empty once it can again.
    virtual void outputStatusChanged(const std::string& message) { (void)message; }
    // The noise's colour took a new value (1 white, 2 pink, 3 brown).
    virtual void noiseTypeChanged(int32_t type) { (void)type; }
    // The night listener hears the microphone (YES) or no longer (NO).
    virtual void listeningStateChangeToListening(bool listening) { (void)listening; }
    // The night listener is writing an event's take (YES) or no longer (NO).
    virtual void listeningTakeStateChangedToWriting(bool writing) { (void)writing; }
    // Why the microphone cannot be recorded or listened to, in one line; empty once it can again.
    virtual void inputStatusChanged(const std::string& message) { (void)message; }
};

class HXMM : public HXRecorderDelegate, public HXRandMusicPlayerDelegate, public NoiseGeneratorDelegate, private platform::AudioOutputStatusListener {
public:
    // The single instance, made on first use from the installed platform services.
    static HXMM* get();
    // The single instance if it exists, without making one.
    static HXMM* existing();
    // Drops the single instance (stopping its sound), so the next get() builds a
    // new one on whatever services are installed then. For tests and the renderer.
    static void resetShared();

    // The recording store.
    static std::string documentsDirectory();
    static std::string fileInDocs(const std::string& name);
    static platform::Url urlInDocs(const std::string& name);

    HXMM();
    ~HXMM() override;

    void setDelegate(HXMMDelegate* delegate);
    HXMMDelegate* delegate() const { return delegate_; }
    // Listeners besides the one delegate (the application's power policy, media
    // controls): they hear the same reports, after the delegate. Not owned;
    // each removes itself before it goes.
    void addStateObserver(HXMMDelegate* observer);
    void removeStateObserver(HXMMDelegate* observer);

    // From the recorder and the sample player.
    void recordingStateChangedToRecording(bool recording) override;
    void playingRecordPlaybackStateChangedToPlaying(bool playing) override;
    void playingNoisesStateChangedToPlaying(bool playing) override;
    // From the noise generator.
    void noiseTypeChanged(int32_t type) override;
    void listeningStateChangedToListening(bool listening) override;
    void listeningTakeStateChangedToWriting(bool writing) override;
    void inputStatusChanged(const std::string& message) override;

    bool isRecording();
    bool isAnyRecorded();
    bool isPlayingPlayback();
    void startRecording();
    void stopRecording();
    // LISTEN: sound-activated takes. Listening and recording exclude each other.
    bool isListening();
    void startListening();
    void stopListening();
    void startPlayback();
    void stopPlayback();
    void start();
    void stop();
    void stopAll();
    void refreshStatesForDelegate();
    bool isPlaying();

    // What the user has on, counting what rests while the machine sleeps and
    // comes back after it: the main sound, RECORD (also while it waits for the
    // microphone), LISTEN (heard or waiting).
    bool isMainSoundOn();
    bool isRecordingOn();
    bool isListeningOn();
    // The machine is about to sleep: a take being recorded ends on disk, LISTEN
    // closes its take and rests, the output fades out quickly, then the main
    // sound and playback stop (the sleep timer keeps its count) and ready runs.
    // ready runs at once when nothing sounds; a wake meanwhile runs it too.
    void prepareForSleep(std::function<void()> ready);
    // The machine is back: the main sound plays again if it played, RECORD
    // goes on in a new take, LISTEN goes on.
    void wakeFromSleep();
    bool isPreparingForSleep() const { return static_cast<bool>(sleepReady_); }

    void setVolumeAAndVolumeB(float volumeA, float volumeB);
    float getVolumeA();
    float getVolumeB();
    void setVolumesRelation(float relation);
    float getVolumesRelation() const;
    void trySelectingRecord(const std::string& name);
    void deleteRecord(const std::string& name);
    platform::Url getPlaybackUrl();
    // The colour of the noise now (1 white, 2 pink, 3 brown).
    int32_t noiseType() const;
    // The sleep timer of the main sound; null when the platform has no timers.
    SleepTimer* sleepTimer() const { return sleepTimer_.get(); }

    // The engines, for the offline renderer and tests.
    NoiseGenerator* noiseGenerator() const { return toneGenerator.get(); }
    HXRandMusicPlayer* samplePlayer() const { return randPlayer.get(); }
    HXRecorder* recorderEngine() const { return recorder.get(); }

private:
    // The output's trouble goes to the listeners as it comes and goes.
    void audioOutputStatusChanged(const std::string& problem) override;
    // The quick fade before sleep is silent (or took too long): the sound stops.
    void sleepFadeDone();
    // Stops the sound for the sleep and runs the ready call (once).
    void stopForSleep();

    std::unique_ptr<HXRandMusicPlayer> randPlayer;
    std::unique_ptr<NoiseGenerator> toneGenerator;
    float volRelation = 0.0f;
    std::unique_ptr<HXRecorder> recorder;
    HXMMDelegate* delegate_ = nullptr;
    std::vector<HXMMDelegate*> observers_;
    std::unique_ptr<SleepTimer> sleepTimer_;
    platform::AudioOutputStatus* outputStatus_ = nullptr;
    bool starting_ = false;
    // Sleep: what comes back after it, and the fade that comes before it.
    bool mainSoundResumes_ = false;
    bool sleepFaded_ = false;        // the master fade holds silence until the wake
    bool timerFadingAtSleep_ = false; // the sleep timer's own fade ends with the sleep
    std::function<void()> sleepReady_;
    std::unique_ptr<platform::Timer> sleepFadeTimer_;
    std::chrono::milliseconds sleepFadeStarted_{0};
};
