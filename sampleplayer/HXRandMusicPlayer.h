// SPDX-License-Identifier: MIT
#pragma once
// The random sample player: an unbroken chain of short sample files, each picked
// at random from the "samples" resource folder (never the one just played) and
// played once by its own platform player, until stop(). Every change of the
// playing state is reported to the delegate, as it happens and without comparing
// with the previous state.
//
// The player owns the platform player of the current sample. The delegate is not
// owned: the media manager that creates the player is its delegate and outlives it.
// Destruction stops the chain and reports NO like stop() does, so an owner that
// cannot take that report any more clears the delegate first.
//
// Everything runs on the main thread; the platform player's reports arrive there.
#include "platform/AudioPlayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HXRandMusicPlayerDelegate {
public:
    virtual ~HXRandMusicPlayerDelegate() = default;
    virtual void playingNoisesStateChangedToPlaying(bool playing) = 0;
};

class HXRandMusicPlayer : public platform::AudioPlayerDelegate {
public:
    // Absolute paths of the ".wav" files of the "samples" resource folder, read
    // from the resources at the first call and kept for the rest of the process.
    static const std::vector<std::string>& getSamplesPaths();
    // Forgets the list so the next getSamplesPaths() reads the folder again. Tests only.
    static void resetSamplesPathsForTests();

    // Reads the sample list now; samples play at full level; no delegate.
    HXRandMusicPlayer();
    // Leaves the list to the first pick; samples play at 0.0 until setVolume().
    explicit HXRandMusicPlayer(HXRandMusicPlayerDelegate* delegate);
    ~HXRandMusicPlayer() override;

    HXRandMusicPlayer(const HXRandMusicPlayer&) = delete;
    HXRandMusicPlayer& operator=(const HXRandMusicPlayer&) = delete;

    // Whether the current platform player sounds (not what the delegate was told).
    bool isPlaying();
    void setDelegate(HXRandMusicPlayerDelegate* delegate);
    // Starts the chain, or moves on at once to another sample if one plays.
    void play();
    bool playNext();
    bool prepareToPlay();
    void updatePlaying(bool playing);
    void stop();
    void clearAP();
    // The next sample's path; "" when the folder holds none.
    std::string getRandPath();

    void audioPlayerDidFinishPlaying(platform::AudioPlayer* player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(platform::AudioPlayer* player, const platform::Error& error) override;
    void audioPlayerBeginInterruption(platform::AudioPlayer* player) override;
    void audioPlayerEndInterruption(platform::AudioPlayer* player) override;

    // Stored as given; applies from the next sample on.
    void setVolume(float volume);
    float getVolume() const;

private:
    // Keeps players dropped during one of their own reports alive until the report returns.
    class ReportScope;

    std::unique_ptr<platform::AudioPlayer> audioPlayer;
    int32_t lastIndex = 0;
    bool playing = false;
    float volume = 0.0f;
    HXRandMusicPlayerDelegate* delegate = nullptr;

    int reportDepth_ = 0;
    std::vector<std::unique_ptr<platform::AudioPlayer>> retired_;
};
