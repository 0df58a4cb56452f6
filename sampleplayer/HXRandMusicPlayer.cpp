// SPDX-License-Identifier: MIT
#include "sampleplayer/HXRandMusicPlayer.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace {

// The list lives for the whole process; a flag rather than emptiness marks it as
// read, so an empty folder is not asked again either.
struct SampleList {
    bool built = false;
    std::vector<std::string> paths;
};

SampleList& sampleList()
{
    static SampleList list;
    return list;
}

} // namespace

// A platform player may report from inside one of its own calls; when that report
// moves the chain on, the reporting player is dropped. It is kept until the report
// has returned so that it never runs on after its own destruction.
class HXRandMusicPlayer::ReportScope {
public:
    explicit ReportScope(HXRandMusicPlayer& owner) : owner_(owner) { ++owner_.reportDepth_; }
    ~ReportScope()
    {
        if (--owner_.reportDepth_ == 0)
            owner_.retired_.clear();
    }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    HXRandMusicPlayer& owner_;
};

const std::vector<std::string>& HXRandMusicPlayer::getSamplesPaths()
{
    SampleList& list = sampleList();
    if (!list.built) {
        list.paths = platform::services().resources->pathsForResourcesOfType(".wav", "samples");
        list.built = true;
    }
    return list.paths;
}

void HXRandMusicPlayer::resetSamplesPathsForTests()
{
    sampleList() = SampleList{};
}

HXRandMusicPlayer::HXRandMusicPlayer()
{
    getSamplesPaths();
    volume = 1.0f;
}

HXRandMusicPlayer::HXRandMusicPlayer(HXRandMusicPlayerDelegate* delegate) : delegate(delegate) {}

HXRandMusicPlayer::~HXRandMusicPlayer()
{
    stop();
    audioPlayer.reset();
}

bool HXRandMusicPlayer::isPlaying()
{
    return audioPlayer && audioPlayer->isPlaying();
}

void HXRandMusicPlayer::setDelegate(HXRandMusicPlayerDelegate* newDelegate)
{
    delegate = newDelegate;
}

void HXRandMusicPlayer::play()
{
    // Keeps the samples going while the window is hidden; the task is never ended.
    platform::services().application->beginBackgroundTask();
    if (playNext())
        updatePlaying(true);
}

bool HXRandMusicPlayer::playNext()
{
    if (!prepareToPlay())
        return false;
    audioPlayer->play();
    return true;
}

bool HXRandMusicPlayer::prepareToPlay()
{
    clearAP();
    if (getSamplesPaths().empty()) {
        HXLog("Error: %@", "the samples folder holds no sample file");
        return false;
    }
    const platform::Url url = platform::Url::fileURLWithPath(getRandPath());
    platform::Error error;
    audioPlayer = platform::services().players->createPlayer(url, &error);
    if (!audioPlayer) {
        HXLog("Error: %@", error.localizedDescription);
        return false;
    }
    audioPlayer->setDelegate(this);
    audioPlayer->setVolume(volume);
    audioPlayer->prepareToPlay();
    platform::AudioSession* session = platform::services().session;
    session->setCategory(platform::AudioSessionCategory::PlayAndRecord);
    session->setActive(true);
    return true;
}

void HXRandMusicPlayer::updatePlaying(bool newPlaying)
{
    playing = newPlaying;
    if (delegate)
        delegate->playingNoisesStateChangedToPlaying(newPlaying);
}

void HXRandMusicPlayer::stop()
{
    HXLog("stopping");
    clearAP();
    updatePlaying(false);
}

void HXRandMusicPlayer::clearAP()
{
    if (!audioPlayer)
        return;
    audioPlayer->stop();
    audioPlayer->setDelegate(nullptr);
    if (reportDepth_ > 0)
        retired_.push_back(std::move(audioPlayer));
    audioPlayer.reset();
}

std::string HXRandMusicPlayer::getRandPath()
{
    const std::vector<std::string>& paths = getSamplesPaths();
    const uint32_t n = static_cast<uint32_t>(paths.size());
    if (n == 0)
        return {};
    uint32_t i = platform::arc4random() % n;
    // One step past the last pick, taken once: never the same sample twice in a row.
    if (static_cast<int64_t>(i) == lastIndex)
        i = (i + 1) % n;
    lastIndex = static_cast<int32_t>(i);
    return paths[i];
}

void HXRandMusicPlayer::audioPlayerDidFinishPlaying(platform::AudioPlayer*, bool successfully)
{
    ReportScope scope(*this);
    if (!successfully)
        platform::NSLog("unsuccessful");
    if (playing)
        play();
}

void HXRandMusicPlayer::audioPlayerDecodeErrorDidOccur(platform::AudioPlayer*, const platform::Error&)
{
    ReportScope scope(*this);
    updatePlaying(false);
}

void HXRandMusicPlayer::audioPlayerBeginInterruption(platform::AudioPlayer*)
{
    ReportScope scope(*this);
    updatePlaying(false);
}

void HXRandMusicPlayer::audioPlayerEndInterruption(platform::AudioPlayer*)
{
    // The paused sample is left paused: the next play() or stop() replaces or drops it.
    ReportScope scope(*this);
    updatePlaying(true);
}

void HXRandMusicPlayer::setVolume(float newVolume)
{
    volume = newVolume;
}

float HXRandMusicPlayer::getVolume() const
{
    return volume;
}
