// SPDX-License-Identifier: MIT
#include "recorder/HXRecorder.h"

#include "platform/AudioQueue.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "recorder/RecordStore.h"

HXRecorder::HXRecorder(HXRecorderDelegate* delegate) : delegate(delegate) {}

HXRecorder::~HXRecorder()
{
    // Nothing is stopped or reported; the platform objects just must not call back
    // into a recorder that is gone. A listened take is closed as it stands.
    delegate = nullptr;
    listener_.reset();
    if (audioRecorder)
        audioRecorder->setDelegate(nullptr);
    if (player)
        player->setDelegate(nullptr);
}

std::string HXRecorder::destinationFilename()
{
    const std::string stamp = platform::services().clock->stringFromNow("yyyy_MM_dd_HH_mm_ss");
    return platform::stringWithFormat("record_%@.wav", stamp);
}

std::string HXRecorder::unusedFilename()
{
    const std::string name = destinationFilename();
    if (RecordStore::fileInDocs(name).empty())
        return name;
    return RecordStore::unusedName(platform::services().files, RecordStore::documentsDirectory(), name);
}

platform::RecordSettings HXRecorder::recordSettings()
{
    platform::RecordSettings settings;
    settings.formatID = platform::kAudioFormatLinearPCM;
    settings.sampleRate = 8000.0;
    settings.numberOfChannels = 2;
    settings.linearPCMBitDepth = 16;
    settings.linearPCMIsBigEndian = false;
    settings.linearPCMIsFloat = false;
    return settings;
}

bool HXRecorder::prepare()
{
    stopRecording();
    stopListening();
    stopPlayback();
    // The new name is current from here on, even if the recorder cannot be made.
    previousFilename_ = lastFilename;
    lastFilename = unusedFilename();
    const platform::Url url = RecordStore::urlInDocs(lastFilename);
    const platform::RecordSettings settings = recordSettings();
    platform::Error error;
    if (url.isEmpty())
        error.localizedDescription = "The recording's file name cannot be used.";
    else
        audioRecorder = platform::services().recorders->createRecorder(url, settings, &error);
    if (!audioRecorder) {
        audioRecorder.reset();
        HXLog("error: %@", error.localizedDescription);
        return false;
    }
    audioRecorder->setDelegate(this);
    audioRecorder->prepareToRecord();
    // The name was taken meanwhile (another window, `detect`): the take is the next free one.
    const std::string taken = audioRecorder->fileName();
    if (!taken.empty())
        lastFilename = taken;
    platform::AudioSession* session = platform::services().session;
    session->setCategory(platform::AudioSessionCategory::PlayAndRecord);
    session->setActive(true);
    return true;
}

bool HXRecorder::isRecording()
{
    return audioRecorder && audioRecorder->isRecording();
}

void HXRecorder::startRecording()
{
    prepare();
    if (!audioRecorder || audioRecorder->isRecording())
        return;
    audioRecorder->record();
    if (audioRecorder->isRecording()) {
        setRecordStatus({});
        if (delegate)
            delegate->recordingStateChangedToRecording(true);
        return;
    }
    // The microphone cannot be opened: no empty take is left, and the platform
    // recorder stays to say when the microphone is there again.
    const std::string reason = audioRecorder->failure().localizedDescription;
    HXLog("cannot record: %@", reason);
    dropTakeIfEmpty(reason);
    waitingForInput_ = true;
    setRecordStatus("No microphone: " + reason + "; recording starts when it is back");
}

void HXRecorder::stopRecording()
{
    recordsAfterSleep_ = false;
    endTake();
}

void HXRecorder::endTake()
{
    waitingForInput_ = false;
    if (!audioRecorder) {
        setRecordStatus({});
        return;
    }
    if (audioRecorder->isRecording()) {
        audioRecorder->stop();
        if (delegate)
            delegate->recordingStateChangedToRecording(false);
        if (audioRecorder->framesRecorded() == 0) {
            dropTakeIfEmpty("no sound came from the microphone");
            setRecordStatus("Nothing was recorded: no sound came from the microphone");
        } else {
            setRecordStatus({});
        }
    } else {
        setRecordStatus({});
    }
    audioRecorder.reset();
}

void HXRecorder::dropTakeIfEmpty(const std::string& reason)
{
    if (!audioRecorder || audioRecorder->framesRecorded() != 0)
        return;
    HXLog("removed %@, which holds no sound: %@", lastFilename, reason);
    audioRecorder->deleteRecording();
    // The take never was: the current recording is the one before it.
    if (!lastFilename.empty())
        lastFilename = previousFilename_;
}

void HXRecorder::setRecordStatus(const std::string& message)
{
    if (message == recordStatus_)
        return;
    recordStatus_ = message;
    sendInputStatus();
}

void HXRecorder::sendInputStatus()
{
    std::string message = recordStatus_;
    if (!listenStatus_.empty())
        message += (message.empty() ? "" : "; ") + listenStatus_;
    if (delegate)
        delegate->inputStatusChanged(message);
}

bool HXRecorder::isAnyRecorded()
{
    return !lastFilename.empty();
}

bool HXRecorder::isPlayingPlayback()
{
    return player && player->isPlaying();
}

void HXRecorder::audioRecorderDidFinishRecording(platform::AudioRecorder* recorder, bool successfully)
{
    // Reported and logged alike whatever the flag says.
    if (delegate)
        delegate->recordingStateChangedToRecording(false);
    HXLog("recorded successfully");
    if (successfully || !recorder || recorder != audioRecorder.get() || waitingForInput_)
        return;
    // Cut off by the input (the sound server went away): the take keeps what it
    // got, and the recording goes on in a new take once the microphone is back.
    const std::string reason = recorder->failure().localizedDescription;
    HXLog("microphone lost: %@", reason);
    dropTakeIfEmpty(reason);
    waitingForInput_ = true;
    setRecordStatus("Microphone lost: " + reason + "; recording goes on in a new take when it is back");
}

void HXRecorder::audioRecorderEncodeErrorDidOccur(platform::AudioRecorder* recorder, const platform::Error& error)
{
    if (delegate)
        delegate->recordingStateChangedToRecording(false);
    HXLog("Encode Error occurred");
    if (!recorder || recorder != audioRecorder.get())
        return;
    dropTakeIfEmpty(error.localizedDescription);
    setRecordStatus("Recording stopped: " + error.localizedDescription);
}

void HXRecorder::audioRecorderFileDidVanish(platform::AudioRecorder* recorder, const platform::Error& error)
{
    if (!recorder || recorder != audioRecorder.get())
        return;
    HXLog("take lost: %@", error.localizedDescription);
    // The take is gone; the recording goes on in a new one, named after now
    // (the store's folder is made again if it went too).
    const std::string gone = lastFilename;
    lastFilename = previousFilename_;
    startRecording(); // the vanished take's recorder goes (it allows that from inside this report)
    if (isRecording())
        setRecordStatus("\"" + gone + "\" was removed while it was recorded; recording goes on in a new take");
}

void HXRecorder::audioRecorderInputDidReturn(platform::AudioRecorder* recorder)
{
    if (!recorder || recorder != audioRecorder.get() || !waitingForInput_)
        return;
    HXLog("microphone back");
    // A new take, named after now; the waiting recorder goes (it allows that
    // from inside this report).
    startRecording();
}

void HXRecorder::startListening()
{
    listensAfterSleep_ = false;
    stopRecording();
    stopPlayback();
    if (!listener_)
        listener_ = std::make_unique<HXListener>(this);
    listener_->setObserver(listenerObserver_);
    listener_->start();
}

void HXRecorder::stopListening()
{
    listensAfterSleep_ = false;
    if (listener_ && listener_->isOn())
        listener_->stop();
}

bool HXRecorder::isListening()
{
    return listener_ && listener_->isListening();
}

void HXRecorder::setListenerObserver(HXListenerObserver* observer)
{
    listenerObserver_ = observer;
    if (listener_)
        listener_->setObserver(observer);
}

void HXRecorder::setListeningThresholdDb(double db)
{
    if (!listener_)
        listener_ = std::make_unique<HXListener>(this);
    listener_->setThresholdDb(db);
}

void HXRecorder::listeningStateChangedToListening(bool listening)
{
    if (delegate)
        delegate->listeningStateChangedToListening(listening);
}

void HXRecorder::listeningTakeStateChangedToWriting(bool writing)
{
    if (delegate)
        delegate->listeningTakeStateChangedToWriting(writing);
}

void HXRecorder::listeningTookTake(const std::string& name)
{
    // The newest take is the current recording, as after RECORD.
    lastFilename = name;
}

void HXRecorder::listeningStatusChanged(const std::string& message)
{
    listenStatus_ = message;
    sendInputStatus();
}

void HXRecorder::prepareForSleep()
{
    // What the takes hold goes to disk before anything else can stall: ending
    // them drains the microphone, which a server about to sleep may hold up.
    flushTakes();
    // Marked first: whoever hears the stop reports knows these come back.
    if (isRecording() || waitingForInput_) {
        recordsAfterSleep_ = true;
        endTake();
    }
    if (listener_ && listener_->isOn()) {
        listensAfterSleep_ = true;
        listener_->stop();
    }
}

void HXRecorder::wakeFromSleep()
{
    if (recordsAfterSleep_) {
        HXLog("recording goes on in a new take");
        startRecording(); // clears the mark
    }
    if (listensAfterSleep_) {
        HXLog("listening goes on");
        startListening(); // clears the mark
    }
}

void HXRecorder::startPlayback()
{
    stopRecording();
    stopListening();
    if (!prepareToPlay())
        return;
    if (player->isPlaying())
        return;
    player->play();
    if (delegate && player->isPlaying())
        delegate->playingRecordPlaybackStateChangedToPlaying(true);
}

void HXRecorder::stopPlayback()
{
    clearAP();
}

void HXRecorder::clearAP()
{
    if (delegate)
        delegate->playingRecordPlaybackStateChangedToPlaying(false);
    if (player) {
        player->stop();
        player->setDelegate(nullptr);
        player.reset();
    }
}

bool HXRecorder::prepareToPlay()
{
    clearAP();
    const platform::Url url = RecordStore::urlInDocs(lastFilename);
    platform::Error error;
    if (url.isEmpty())
        error.localizedDescription = "There is no recording to play.";
    else
        player = platform::services().players->createPlayer(url, &error);
    if (!player) {
        HXLog("Error: %@", error.localizedDescription);
        return false;
    }
    player->setDelegate(this);
    // Playback is always at full level; the balance control does not reach it.
    player->setVolume(1.0f);
    player->prepareToPlay();
    platform::AudioSession* session = platform::services().session;
    session->setCategory(platform::AudioSessionCategory::Playback);
    session->setActive(true);
    return true;
}

void HXRecorder::audioPlayerDidFinishPlaying(platform::AudioPlayer*, bool successfully)
{
    // The finished player stays until the next clearAP().
    if (delegate)
        delegate->playingRecordPlaybackStateChangedToPlaying(false);
    if (!successfully)
        HXLog("failed flag");
}

void HXRecorder::audioPlayerDecodeErrorDidOccur(platform::AudioPlayer*, const platform::Error&)
{
    if (delegate)
        delegate->playingRecordPlaybackStateChangedToPlaying(false);
}

void HXRecorder::audioPlayerBeginInterruption(platform::AudioPlayer*)
{
    if (delegate)
        delegate->playingRecordPlaybackStateChangedToPlaying(false);
}

void HXRecorder::audioPlayerEndInterruption(platform::AudioPlayer*)
{
    // The player stays paused; the state follows the interruption's end, not the sound.
    if (delegate)
        delegate->playingRecordPlaybackStateChangedToPlaying(true);
}

void HXRecorder::setPlaybackFilename(const std::string& name)
{
    if (!RecordStore::isBareName(name)) {
        HXLog("refused file name: %@", name);
        return;
    }
    stopPlayback();
    lastFilename = name;
}

platform::Url HXRecorder::getPlaybackUrl()
{
    return RecordStore::urlInDocs(lastFilename);
}

void HXRecorder::deleteRecord(const std::string& name)
{
    if (!RecordStore::isBareName(name)) {
        HXLog("refused file name: %@", name);
        return;
    }
    if (name == lastFilename) {
        HXLog("removing actual record");
        lastFilename.clear();
        stopPlayback();
    }
    HXLog("remoivng");
    platform::FileManager* files = platform::services().files;
    const std::string path = RecordStore::fileInDocs(name);
    const bool exists = files->fileExistsAtPath(path);
    const bool deletable = files->isDeletableFileAtPath(path);
    platform::NSLog("Path to file: %@", path);
    platform::NSLog("File exists: %d", exists ? 1 : 0);
    platform::NSLog("Is deletable file at path: %d", deletable ? 1 : 0);
    if (!deletable)
        return;
    // Into the desktop's Trash, where the file can come back from; only files and links, never a folder's tree.
    RecordStore::removeFile(name);
}

bool HXRecorder::flushTakes()
{
    bool ok = true;
    platform::Error error;
    if (audioRecorder && !audioRecorder->flush(&error)) {
        HXLog("error: %@", error.localizedDescription);
        ok = false;
    }
    if (listener_ && !listener_->flushTake(&error)) {
        HXLog("error: %@", error.localizedDescription);
        ok = false;
    }
    return ok;
}
