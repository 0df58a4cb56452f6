// SPDX-License-Identifier: MIT
#pragma once
// LiveSpeakerFit: the speaker's curve (SpeakerFit) found while the night
// listener hears our own sound. It keeps the last minute of the microphone and
// of the played sound, both at the fit's rate (16 kHz: the microphone is read
// up from its 8 kHz, the played sound down from the output's rate, so a
// clipping speaker's harmonics above the microphone's band are not folded into
// it); once a minute has been heard under one alignment it hands a copy to its
// own thread, which runs the fit and leaves the curve for the owner to take.
// Then again every refitSeconds: the speaker's drive follows the desktop's
// volume, which the played sound does not show.
//
// Threading: the owner calls everything from one thread; the pushes and
// takeCurve() allocate nothing, do no I/O and take no lock (the copy for the
// worker goes into buffers made at construction, and the two threads hand
// over through one atomic state). The destructor stops the worker between two
// candidates and joins it.
#include "echo/Alignment.h"
#include "echo/ReferenceLine.h"
#include "echo/SpeakerFit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace echo {

struct LiveSpeakerFitSettings {
    int micRate = 8000;
    int fitRate = 16000;
    double fitSeconds = 60.0;
    double refitSeconds = 900.0;
    int maxPlayedRate = 192000; // the played sound's rate is taken up to this
};

class LiveSpeakerFit {
public:
    explicit LiveSpeakerFit(const LiveSpeakerFitSettings& settings);
    ~LiveSpeakerFit();
    LiveSpeakerFit(const LiveSpeakerFit&) = delete;
    LiveSpeakerFit& operator=(const LiveSpeakerFit&) = delete;

    // count played frames (mono) at rate, from this frame position of the
    // output stream on; a position back or another rate is a new stream.
    void pushPlayed(const float* mono, size_t count, int rate, int64_t position);
    // count microphone frames (interleaved, channels) from this microphone
    // position on, heard under alignment (as the echo path reads them); a
    // position that does not follow the last, or another alignment, starts
    // the minute again.
    void pushMicrophone(const float* frames, size_t count, int channels, int64_t position,
                        const Alignment& alignment);
    // A fit has finished since the last call: true, and *result is what it found.
    bool takeResult(SpeakerFitResult* result);
    // Fits finished so far.
    int fits() const { return fits_; }

private:
    enum State : int { Idle, Requested, Done, Stopping };

    void work();
    void producePlayed();
    void produceMicrophone();
    void maybeStart();
    void restartMicrophone(int64_t position);

    LiveSpeakerFitSettings s_;
    // The played sound: its own rate in, the fit's rate out.
    ReferenceLine playedIn_;
    int playedRate_ = 0;
    int64_t playedEnd_ = 0;   // output frames
    int64_t playedNext_ = 0;  // next fit-rate sample to make
    int64_t playedFirst_ = 0; // first one made since the stream began
    std::vector<float> playedRing_;
    // The microphone, likewise.
    ReferenceLine micIn_;
    std::vector<float> mono_;
    int64_t micEnd_ = -1;   // microphone frames; -1: nothing yet
    int64_t micNext_ = 0;
    int64_t micFirst_ = 0;
    std::vector<float> micRing_;
    Alignment alignment_;
    double sinceFit_ = 0;   // seconds heard since the last fit started
    bool everFitted_ = false;
    int fits_ = 0;

    // Handed to the worker while state_ is Requested; its result while Done.
    std::vector<float> workMic_, workPlayed_;
    size_t workPlayedCount_ = 0;
    int64_t workMicStart_ = 0, workPlayedStart_ = 0;
    Alignment workAlignment_;
    SpeakerFitResult result_;
    std::atomic<int> state_ {Idle};
    std::thread worker_;
};

} // namespace echo
