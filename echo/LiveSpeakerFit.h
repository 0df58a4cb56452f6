// SPDX-License-Identifier: MIT
#pragma once
// LiveSpeakerFit: the speaker's curve (SpeakerFit) found while the night
// listener hears our own sound. It keeps the last fitSeconds of the
// microphone and of the played sound as they come; once that much has been
// heard under one alignment it hands a copy to its own thread, which brings both to the fit's
// rate (16 kHz: the microphone read up from its 8 kHz, the played sound down
// from the output's, so fewer of a clipping speaker's harmonics fold back into
// the microphone's band), runs the fit and leaves the curve for the owner.
// Then again every refitSeconds: the speaker's drive follows the desktop's
// volume, which the played sound does not show.
//
// Threading: the owner calls everything from one thread; the pushes and
// takeCurve() allocate nothing, do no I/O and take no lock (the copy for the
// worker goes into buffers made at construction, and the two threads hand
// over through one atomic state). The destructor stops the worker between two
// candidates and joins it.
#include "echo/Alignment.h"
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
    double fitSeconds = 30.0; // found within 1 % of a minute's fit, at half the memory
    double refitSeconds = 900.0;
    int maxPlayedRate = 48000; // a faster output is not fitted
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
    // the stretch again.
    void pushMicrophone(const float* frames, size_t count, int channels, int64_t position,
                        const Alignment& alignment);
    // A fit has finished since the last call: true, and *result is what it found.
    bool takeResult(SpeakerFitResult* result);
    // Fits finished so far.
    int fits() const { return fits_; }
    // A fit has finished and waits for takeResult().
    bool resultReady() const { return state_.load(std::memory_order_acquire) == Done; }

private:
    enum State : int { Idle, Requested, Done, Stopping };

    void work();
    void maybeStart();
    SpeakerFitResult fitOnWorker();

    LiveSpeakerFitSettings s_;
    // The played sound at its own rate: frame p at p % size. Kept as 16-bit
    // samples: the fit reads nothing 96 dB down, and a night's LISTEN holds
    // half the memory.
    std::vector<int16_t> playedRing_;
    int playedRate_ = 0;
    int64_t playedEnd_ = 0;   // output frames
    int64_t playedFirst_ = 0; // first frame of this stream
    // The microphone (mono), likewise.
    std::vector<int16_t> micRing_;
    int64_t micEnd_ = -1;   // microphone frames; -1: nothing yet
    int64_t micFirst_ = 0;  // first frame of the stretch heard under one alignment
    Alignment alignment_;
    double sinceFit_ = 0;   // seconds heard since the last fit started
    bool everFitted_ = false;
    int fits_ = 0;

    // Handed to the worker while state_ is Requested; its result while Done.
    std::vector<int16_t> workMic_, workPlayed_;
    size_t workPlayedCount_ = 0;
    int workPlayedRate_ = 0;
    int64_t workMicStart_ = 0, workPlayedStart_ = 0; // each at its own rate
    Alignment workAlignment_;
    SpeakerFitResult result_;
    std::atomic<int> state_ {Idle};
    std::thread worker_;
};

} // namespace echo
