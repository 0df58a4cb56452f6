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
    // into a recorder that is gone.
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
    platform::FileManager* files = platform::services().files;
    const std::string path = RecordStore::fileInDocs(name);
    if (path.empty() || !files->fileExistsAtPath(path))
        return name;
    // Two takes within one second: the later one gets "_2", "_3", ... before the
    // extension instead of replacing the earlier take's file. The suffix keeps the
    // name parsing to the same date and time, and sorting after the plain name.
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string candidate = name;
    for (int take = 2; take < 10000; ++take) {
        candidate = platform::stringWithFormat("%@_%d%@", stem, take, extension);
        if (!files->fileExistsAtPath(RecordStore::fileInDocs(candidate)))
            break;
    }
    return candidate;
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
    stopPlayback();
    // The new name is current from here on, even if the recorder cannot be made.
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
    if (delegate && audioRecorder->isRecording())
        delegate->recordingStateChangedToRecording(true);
}

void HXRecorder::stopRecording()
{
    if (!audioRecorder)
        return;
    if (audioRecorder->isRecording()) {
        audioRecorder->stop();
        if (delegate)
            delegate->recordingStateChangedToRecording(false);
    }
    audioRecorder.reset();
}

bool HXRecorder::isAnyRecorded()
{
    return !lastFilename.empty();
}

bool HXRecorder::isPlayingPlayback()
{
    return player && player->isPlaying();
}

void HXRecorder::audioRecorderDidFinishRecording(platform::AudioRecorder*, bool)
{
    // Reported and logged alike whatever the flag says.
    if (delegate)
        delegate->recordingStateChangedToRecording(false);
    HXLog("recorded successfully");
}

void HXRecorder::audioRecorderEncodeErrorDidOccur(platform::AudioRecorder*, const platform::Error&)
{
    if (delegate)
        delegate->recordingStateChangedToRecording(false);
    HXLog("Encode Error occurred");
}

void HXRecorder::startPlayback()
{
    stopRecording();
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
    platform::Error error;
    if (!files->removeItemAtPath(path, &error))
        platform::NSLog("Error: %@", error.localizedDescription);
}
