// SPDX-License-Identifier: MIT
#pragma once
// The recorder: each take of the microphone goes into a new WAV file in the
// recording store, named after the second it started; the last take (or the
// recording chosen in the records browser) is the current recording, which can
// be played back. Recording and playback exclude each other. Every change of the
// recording and playback states is reported to the delegate as it happens.
//
// The recorder owns the platform recorder of the running take and the platform
// player of the playback. The delegate is not owned: the media manager creates
// the recorder with itself as delegate and outlives it.
//
// When the microphone goes away mid-take, the take is kept as it stands and the
// recorder waits for the microphone to come back, then goes on in a new take; a
// take that ends holding no sound is removed, never listed, and the reason is
// told. A take whose file (or the store's folder) is removed while it is
// written is told on the status line and in the log, and the recording goes on
// in a new take. A take's name taken meanwhile by another writer gives the
// take the next free one ("_2", ...), never the other file. The night listener (HXListener) lives here too, so that recording,
// listening and playback exclude each other in one place.
//
// Before the machine sleeps a take being recorded ends (as when the microphone
// goes) and LISTEN closes its take and rests; after the sleep, recording goes
// on in a new take named after the moment it resumes, and LISTEN goes on.
//
// Everything runs on the main thread; the platform objects' reports arrive there.
#include "platform/AudioPlayer.h"
#include "platform/AudioRecorder.h"
#include "recorder/HXListener.h"

#include <memory>
#include <string>

class HXRecorderDelegate {
public:
    virtual ~HXRecorderDelegate() = default;
    virtual void recordingStateChangedToRecording(bool recording) = 0;
    virtual void playingRecordPlaybackStateChangedToPlaying(bool playing) = 0;
    // The night listener hears the microphone (YES) or no longer (NO).
    virtual void listeningStateChangedToListening(bool listening) { (void)listening; }
    // The night listener is writing an event's take (YES) or no longer (NO).
    virtual void listeningTakeStateChangedToWriting(bool writing) { (void)writing; }
    // What keeps the microphone from being recorded or listened to, in one
    // line; empty once all is well again.
    virtual void inputStatusChanged(const std::string& message) { (void)message; }
};

class HXRecorder : public platform::AudioRecorderDelegate,
                   public platform::AudioPlayerDelegate,
                   public HXListenerDelegate {
public:
    explicit HXRecorder(HXRecorderDelegate* delegate);
    ~HXRecorder() override;

    HXRecorder(const HXRecorder&) = delete;
    HXRecorder& operator=(const HXRecorder&) = delete;

    // "record_<yyyy_MM_dd_HH_mm_ss>.wav" for the present second, local time.
    std::string destinationFilename();
    // Makes the platform recorder of a new take; its name becomes current even when that fails.
    bool prepare();
    bool isRecording();
    void startRecording();
    void stopRecording();
    bool isAnyRecorded();
    bool isPlayingPlayback();

    void audioRecorderDidFinishRecording(platform::AudioRecorder* recorder, bool successfully) override;
    void audioRecorderEncodeErrorDidOccur(platform::AudioRecorder* recorder, const platform::Error& error) override;
    void audioRecorderInputDidReturn(platform::AudioRecorder* recorder) override;
    void audioRecorderFileDidVanish(platform::AudioRecorder* recorder, const platform::Error& error) override;

    // The night listener: LISTEN. Starting it ends a take and a playback;
    // starting a take or a playback ends it.
    void startListening();
    void stopListening();
    // The microphone is listened to just now.
    bool isListening();
    // Listening is on, heard, waiting for the microphone or resting while the machine sleeps.
    bool isListeningOn() const { return (listener_ && listener_->isOn()) || listensAfterSleep_; }
    bool isWritingListenedTake() const { return listener_ && listener_->isWritingTake(); }
    void setListeningThresholdDb(double db);
    // Not owned: the night's record (NightJournal), told of every LISTEN session.
    void setListenerObserver(HXListenerObserver* observer);
    // Forces the open takes (RECORD's and LISTEN's) to disk, each with a
    // header that matches its data, as the machine is about to sleep; a
    // failure is logged. They are forced every ten seconds anyway.
    bool flushTakes();
    // A take started, waiting for the microphone to come back.
    bool isWaitingForInput() const { return waitingForInput_; }
    // RECORD is on: a take runs, waits for the microphone, or goes on after the machine's sleep.
    bool isRecordingOn() { return isRecording() || waitingForInput_ || recordsAfterSleep_; }

    // The machine is about to sleep: the open takes are forced to disk, then the
    // running take ends (closed on disk too), LISTEN closes its take and stops
    // hearing. Playback is left alone.
    void prepareForSleep();
    // The machine is back: RECORD goes on in a new take, LISTEN goes on.
    void wakeFromSleep();

    void listeningStateChangedToListening(bool listening) override;
    void listeningTakeStateChangedToWriting(bool writing) override;
    void listeningTookTake(const std::string& name) override;
    void listeningStatusChanged(const std::string& message) override;

    void startPlayback();
    void stopPlayback();
    void clearAP();
    bool prepareToPlay();

    void audioPlayerDidFinishPlaying(platform::AudioPlayer* player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(platform::AudioPlayer* player, const platform::Error& error) override;
    void audioPlayerBeginInterruption(platform::AudioPlayer* player) override;
    void audioPlayerEndInterruption(platform::AudioPlayer* player) override;

    // Makes the named recording (a bare file name) current; the folder is not consulted.
    void setPlaybackFilename(const std::string& name);
    platform::Url getPlaybackUrl();
    // Removes the named recording's file (a bare file name).
    void deleteRecord(const std::string& name);

    const std::string& currentFilename() const { return lastFilename; }

    // The settings every take is recorded with: 2 channels of 16-bit little-endian PCM at 8000 Hz.
    static platform::RecordSettings recordSettings();

private:
    // A name for the new take that no file in the store has yet.
    std::string unusedFilename();
    // The take just ended: a take without sound is removed (and the current
    // recording goes back to what it was), with the reason told.
    void dropTakeIfEmpty(const std::string& reason);
    void setRecordStatus(const std::string& message);
    // Ends the running take (or the wait for the microphone); a take without sound is removed.
    void endTake();
    void sendInputStatus();

    std::unique_ptr<platform::AudioRecorder> audioRecorder;
    HXRecorderDelegate* delegate = nullptr;
    std::unique_ptr<platform::AudioPlayer> player;
    std::string lastFilename;

    std::string previousFilename_; // the current recording before the running take
    bool stopping_ = false;        // our own stop(): the end report is no loss
    bool waitingForInput_ = false; // a take goes on once the microphone is back
    std::string recordStatus_;
    std::string listenStatus_;
    std::unique_ptr<HXListener> listener_;
    HXListenerObserver* listenerObserver_ = nullptr;
    bool recordsAfterSleep_ = false; // RECORD was on when the machine went to sleep
    bool listensAfterSleep_ = false; // LISTEN was on when the machine went to sleep
};
