// SPDX-License-Identifier: MIT
#include "media/HXMM.h"

#include <algorithm>

#include "noise/NoiseGenerator.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "recorder/RecordStore.h"

namespace {
// Before the machine sleeps the output fades out this fast; an output that does
// not finish the fade (it stalled, or the server is gone) is waited for no longer
// than the limit, so the sleep is never held up for long.
constexpr std::chrono::milliseconds kSleepFade(100);
constexpr std::chrono::milliseconds kSleepFadePoll(20);
constexpr std::chrono::milliseconds kSleepFadeLimit(300);

// The single instance. Created on first use from the main thread and kept for the
// whole process (resetShared() exists for tests and the offline renderer).
std::unique_ptr<HXMM>& sharedSlot()
{
    static std::unique_ptr<HXMM> shared;
    return shared;
}
} // namespace

HXMM* HXMM::existing()
{
    return sharedSlot().get();
}

HXMM* HXMM::get()
{
    if (!sharedSlot())
        sharedSlot() = std::make_unique<HXMM>();
    return sharedSlot().get();
}

void HXMM::resetShared()
{
    sharedSlot().reset();
}

std::string HXMM::documentsDirectory()
{
    return RecordStore::documentsDirectory();
}

std::string HXMM::fileInDocs(const std::string& name)
{
    return RecordStore::fileInDocs(name);
}

platform::Url HXMM::urlInDocs(const std::string& name)
{
    return RecordStore::urlInDocs(name);
}

HXMM::HXMM()
{
    volRelation = 0.0f;
    randPlayer = std::make_unique<HXRandMusicPlayer>(this);
    toneGenerator = std::make_unique<NoiseGenerator>();
    setVolumeAAndVolumeB(1.0f, 1.0f);
    toneGenerator->setType(2);
    toneGenerator->setDelegate(this);
    delegate_ = nullptr;
    recorder = std::make_unique<HXRecorder>(this);
    if (platform::TimerService* timers = platform::services().timers)
        sleepTimer_ = std::make_unique<SleepTimer>(*timers, platform::services().masterFade, [this] { stop(); });
    outputStatus_ = platform::services().outputStatus;
    if (outputStatus_)
        outputStatus_->setListener(this);
}

HXMM::~HXMM()
{
    sleepFadeTimer_.reset();
    sleepReady_ = nullptr;
    stop();
    if (outputStatus_ && platform::services().outputStatus == outputStatus_)
        outputStatus_->setListener(nullptr);
    // The engines report to this object while they go down; nobody listens any more.
    delegate_ = nullptr;
    observers_.clear();
    sleepTimer_.reset();
    recorder.reset();
    randPlayer.reset();
    toneGenerator.reset();
}

void HXMM::setDelegate(HXMMDelegate* delegate)
{
    delegate_ = delegate;
}

void HXMM::addStateObserver(HXMMDelegate* observer)
{
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void HXMM::removeStateObserver(HXMMDelegate* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void HXMM::recordingStateChangedToRecording(bool recording)
{
    if (delegate_)
        delegate_->recordingStateChangeToRecording(recording);
    // A copy: an observer may remove itself while it hears the report.
    for (HXMMDelegate* o : std::vector<HXMMDelegate*>(observers_))
        o->recordingStateChangeToRecording(recording);
}

void HXMM::playingRecordPlaybackStateChangedToPlaying(bool playing)
{
    if (delegate_)
        delegate_->playingRecordPlaybackStateChangedToPlaying(playing);
    for (HXMMDelegate* o : std::vector<HXMMDelegate*>(observers_))
        o->playingRecordPlaybackStateChangedToPlaying(playing);
}

void HXMM::playingNoisesStateChangedToPlaying(bool playing)
{
    if (!playing && toneGenerator)
        toneGenerator->stopAudio();
    if (delegate_)
        delegate_->playingNoisesStateChangedToPlaying(playing);
    for (HXMMDelegate* o : std::vector<HXMMDelegate*>(observers_))
        o->playingNoisesStateChangedToPlaying(playing);
    if (sleepTimer_)
        sleepTimer_->mainSoundStateChanged(playing);
    // The main sound plays exactly when the sample player does: a YES that comes
    // without start() (a sample taken up again when the sound output came back)
    // brings the noise back with it, so the screen's STOP is true.
    if (playing && !starting_ && randPlayer && toneGenerator && randPlayer->isPlaying() &&
        !toneGenerator->isPlaying())
        toneGenerator->startAudio();
}

void HXMM::audioOutputStatusChanged(const std::string& problem)
{
    if (delegate_)
        delegate_->outputStatusChanged(problem);
    for (HXMMDelegate* o : std::vector<HXMMDelegate*>(observers_))
        o->outputStatusChanged(problem);
}

void HXMM::noiseTypeChanged(int32_t type)
{
    if (delegate_)
        delegate_->noiseTypeChanged(type);
    for (HXMMDelegate* o : std::vector<HXMMDelegate*>(observers_))
        o->noiseTypeChanged(type);
}

int32_t HXMM::noiseType() const
{
    return toneGenerator->type();
}

void HXMM::listeningStateChangedToListening(bool listening)
{
    if (delegate_)
        delegate_->listeningStateChangeToListening(listening);
    for (HXMMDelegate* o : std::vector<HXMMDelegate*>(observers_))
        o->listeningStateChangeToListening(listening);
}

void HXMM::listeningTakeStateChangedToWriting(bool writing)
{
    if (delegate_)
        delegate_->listeningTakeStateChangedToWriting(writing);
}

void HXMM::inputStatusChanged(const std::string& message)
{
    if (delegate_)
        delegate_->inputStatusChanged(message);
    for (HXMMDelegate* o : std::vector<HXMMDelegate*>(observers_))
        o->inputStatusChanged(message);
}

bool HXMM::isListening()
{
    return recorder->isListening();
}

void HXMM::startListening()
{
    HXLog("");
    recorder->startListening();
}

void HXMM::stopListening()
{
    HXLog("");
    recorder->stopListening();
}

bool HXMM::isRecording()
{
    HXLog("returning: %d", recorder->isRecording());
    return recorder->isRecording();
}

bool HXMM::isAnyRecorded()
{
    return recorder->isAnyRecorded();
}

bool HXMM::isPlayingPlayback()
{
    return recorder->isPlayingPlayback();
}

void HXMM::startRecording()
{
    HXLog("");
    recorder->startRecording();
}

void HXMM::stopRecording()
{
    HXLog("");
    recorder->stopRecording();
}

void HXMM::startPlayback()
{
    HXLog("");
    stop();
    recorder->startPlayback();
}

void HXMM::stopPlayback()
{
    HXLog("");
    recorder->stopPlayback();
}

void HXMM::start()
{
    HXLog("");
    mainSoundResumes_ = false;
    starting_ = true;
    randPlayer->play();
    starting_ = false;
    toneGenerator->startAudio();
}

void HXMM::stop()
{
    HXLog("");
    mainSoundResumes_ = false;
    // The sample player reports NO from inside its stop(), and that report
    // (playingNoisesStateChangedToPlaying above) already stops the noise stream
    // and tells the screen. The second stopAudio() below then finds no queue and
    // does nothing, so stopping twice, or stopping what never started, is safe.
    if (randPlayer)
        randPlayer->stop();
    if (toneGenerator)
        toneGenerator->stopAudio();
}

void HXMM::stopAll()
{
    stop();
    stopPlayback();
    stopRecording();
    if (recorder->isListeningOn())
        stopListening();
}

void HXMM::refreshStatesForDelegate()
{
    playingNoisesStateChangedToPlaying(isPlaying());
    recordingStateChangedToRecording(isRecording());
    playingRecordPlaybackStateChangedToPlaying(isPlayingPlayback());
    listeningStateChangedToListening(isListening());
    listeningTakeStateChangedToWriting(recorder->isWritingListenedTake());
    if (outputStatus_ && delegate_)
        delegate_->outputStatusChanged(outputStatus_->problem());
}

bool HXMM::isPlaying()
{
    return randPlayer->isPlaying();
}

bool HXMM::isMainSoundOn()
{
    return isPlaying() || mainSoundResumes_;
}

bool HXMM::isRecordingOn()
{
    return recorder->isRecordingOn();
}

bool HXMM::isListeningOn()
{
    return recorder->isListeningOn();
}

void HXMM::prepareForSleep(std::function<void()> ready)
{
    HXLog("");
    if (!ready)
        ready = [] {};
    if (sleepReady_) {
        // A second notice while getting ready: both hear the end.
        sleepReady_ = [first = std::move(sleepReady_), second = std::move(ready)] {
            first();
            second();
        };
        return;
    }
    sleepReady_ = std::move(ready);
    // The takes first, so that nothing the output does can hold them up.
    recorder->prepareForSleep();
    if (isPlaying()) {
        // The sleep timer's own fade ends with the sleep; otherwise its count waits for the sound's return.
        timerFadingAtSleep_ = sleepTimer_ && sleepTimer_->isFading();
        mainSoundResumes_ = !timerFadingAtSleep_;
        if (sleepTimer_)
            sleepTimer_->pause();
    }
    platform::MasterFade* fade = platform::services().masterFade;
    platform::TimerService* timers = platform::services().timers;
    if (!(isPlaying() || isPlayingPlayback()) || !fade || !timers) {
        stopForSleep();
        return;
    }
    fade->startFadeOut(kSleepFade);
    sleepFaded_ = true;
    sleepFadeStarted_ = timers->now();
    if (!sleepFadeTimer_)
        sleepFadeTimer_ = timers->createTimer([this] { sleepFadeDone(); });
    sleepFadeTimer_->start(kSleepFadePoll);
}

void HXMM::sleepFadeDone()
{
    platform::MasterFade* fade = platform::services().masterFade;
    platform::TimerService* timers = platform::services().timers;
    if (sleepReady_ && fade && timers && !fade->isFadeComplete() && timers->now() - sleepFadeStarted_ < kSleepFadeLimit) {
        sleepFadeTimer_->start(kSleepFadePoll);
        return;
    }
    stopForSleep();
}

void HXMM::stopForSleep()
{
    if (!sleepReady_)
        return;
    if (sleepFadeTimer_)
        sleepFadeTimer_->stop();
    if (timerFadingAtSleep_ && sleepTimer_) {
        timerFadingAtSleep_ = false;
        sleepTimer_->finishNow();
    }
    // Stopped past stop(), which would forget that the sound comes back.
    if (randPlayer)
        randPlayer->stop();
    if (toneGenerator)
        toneGenerator->stopAudio();
    recorder->stopPlayback();
    const std::function<void()> ready = std::move(sleepReady_);
    sleepReady_ = nullptr;
    ready();
}

void HXMM::wakeFromSleep()
{
    HXLog("");
    stopForSleep(); // a sleep cancelled while the output still faded
    if (sleepFaded_) {
        sleepFaded_ = false;
        if (platform::MasterFade* fade = platform::services().masterFade)
            fade->cancelFade();
    }
    recorder->wakeFromSleep();
    if (mainSoundResumes_)
        start();
}

void HXMM::setVolumeAAndVolumeB(float volumeA, float volumeB)
{
    toneGenerator->setVolume(static_cast<double>(volumeA));
    randPlayer->setVolume(volumeB);
}

float HXMM::getVolumeA()
{
    return static_cast<float>(toneGenerator->volume());
}

float HXMM::getVolumeB()
{
    return randPlayer->getVolume();
}

void HXMM::setVolumesRelation(float relation)
{
    volRelation = relation;
    float volumeA;
    float volumeB;
    if (relation < 0) {
        volumeA = 1.0f;
        volumeB = 1.0f + relation;
    } else {
        volumeA = 1.0f - relation;
        volumeB = 1.0f;
    }
    setVolumeAAndVolumeB(volumeA, volumeB);
}

float HXMM::getVolumesRelation() const
{
    return volRelation;
}

void HXMM::trySelectingRecord(const std::string& name)
{
    recorder->setPlaybackFilename(name);
}

void HXMM::deleteRecord(const std::string& name)
{
    recorder->deleteRecord(name);
}

platform::Url HXMM::getPlaybackUrl()
{
    return recorder->getPlaybackUrl();
}
