// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioPlayer.h"

#include "platform/sndfile/SoundFileDecoder.h"

#include <QMetaObject>

namespace platform::qt {

QtAudioPlayer::QtAudioPlayer(std::unique_ptr<sndfile::SoundFileDecoder> decoder, std::string path)
    : decoder_(std::move(decoder)), path_(std::move(path))
{
}

QtAudioPlayer::~QtAudioPlayer()
{
    if (AudioMixer* mixer = AudioMixer::existing())
        mixer->removeVoice(this);
}

double QtAudioPlayer::duration() const
{
    return decoder_->durationSeconds();
}

void QtAudioPlayer::setVolume(float volume)
{
    volume_ = volume;
    if (AudioMixer* mixer = AudioMixer::existing())
        mixer->setGain(this, volume);
}

bool QtAudioPlayer::prepareToPlay()
{
    // The file was opened and checked when the player was made; the first
    // frames are decoded when the voice joins the mixer.
    return true;
}

bool QtAudioPlayer::play()
{
    if (playing_)
        return true;
    AudioMixer* mixer = AudioMixer::instance();
    if (!mixer)
        return false;
    // Each play() starts from the first frame.
    if (used_ && !decoder_->rewind())
        return false;
    used_ = true;
    playing_ = true;
    // Without an output the voice starts paused: the interruption is reported
    // (and playing_ cleared) from inside this call, its end when the output is back.
    mixer->addVoice(this, decoder_.get(), volume_);
    return playing_;
}

void QtAudioPlayer::stop()
{
    // Anything already queued for the delegate belongs to the take just stopped.
    ++generation_;
    playing_ = false;
    if (AudioMixer* mixer = AudioMixer::existing())
        mixer->removeVoice(this);
}

template <typename F>
void QtAudioPlayer::post(F&& report)
{
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        &guard_,
        [this, generation, report = std::forward<F>(report)]() {
            if (generation != generation_ || !delegate_)
                return;
            report(delegate_);
        },
        Qt::QueuedConnection);
}

void QtAudioPlayer::voiceFinished(bool decodeFailed)
{
    playing_ = false;
    if (decodeFailed) {
        platform::Error error = decoder_->failure();
        if (error.localizedDescription.empty())
            error.localizedDescription = "The file could not be decoded.";
        post([this, error](platform::AudioPlayerDelegate* d) { d->audioPlayerDecodeErrorDidOccur(this, error); });
    } else {
        post([this](platform::AudioPlayerDelegate* d) { d->audioPlayerDidFinishPlaying(this, true); });
    }
}

void QtAudioPlayer::voiceInterrupted()
{
    playing_ = false;
    post([this](platform::AudioPlayerDelegate* d) { d->audioPlayerBeginInterruption(this); });
}

void QtAudioPlayer::voiceInterruptionEnded()
{
    // The mixer has taken the voice up again where it paused: the sound comes
    // back by itself when the output does.
    playing_ = true;
    post([this](platform::AudioPlayerDelegate* d) { d->audioPlayerEndInterruption(this); });
}

} // namespace platform::qt
