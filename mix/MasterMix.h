// SPDX-License-Identifier: MIT
#pragma once
// MasterMix: the one mix of the main sound, for every output. It sums its
// sources (the noise bed's queue, the sample voices or the render's players),
// applies the master fade and then the master limiter, and gives blocks of
// frames with their position. The desktop's output (platform/qt) and the
// render's file (platform/offline) only carry those blocks away: neither mixes,
// fades nor limits.
//
// Two ways of running, one arithmetic:
// - live (no length): each pass is as long as the output asks, cut where a
//   source says it has no more for now; what leaves is the limiter's output,
//   its look-ahead heard as a few milliseconds of delay.
// - a render (setLength()): sources are pulled for exactly that many frames,
//   then silence pushes the limiter's look-ahead out, and its first frames
//   (the delay line's silence) are dropped, so frame n of the blocks is frame n
//   of the sum, limited.
// Sources are pulled in passes of at most sourcePass frames (the render keeps
// one noise buffer per pass, so random draws happen in the order of time).
//
// The reference tap: offer() hands each block the output has just sent on to
// the listeners (MixListener), with the output's latency; with no listener it
// costs a test of an empty list.
//
// Ownership and threading: sources and listeners are not owned; everything
// runs on the main thread. A pass never allocates, locks or does I/O (the
// buffers are the caller's).
#include "mix/Fade.h"
#include "mix/Limiter.h"
#include "mix/MixTap.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mix {

class MixListener;
class MixSource;

class MasterMix : public MixTap {
public:
    // A block of the mix: count interleaved frames at frames (inside the buffer
    // the caller gave), the first of them frame number position.
    struct Block {
        float* frames = nullptr;
        size_t count = 0;
        int64_t position = 0;
    };

    MasterMix(int channels, int rate, size_t sourcePass = 0);

    int channels() const { return channels_; }
    int rate() const { return rate_; }

    // Sources are summed in the order they were added.
    void addSource(MixSource* source);
    void removeSource(MixSource* source);
    bool hasSources() const { return !sources_.empty(); }

    // Makes this a render of frames frames (see above); from the start only.
    void setLength(int64_t frames);
    // A render that has given all its frames.
    bool atEnd() const { return length_ >= 0 && position_ >= length_; }

    // One pass: mixes up to frames frames into out (room for frames frames) and
    // returns the block it made, empty when a source has nothing yet (or the
    // render is over). In a render the block may start a little inside out.
    Block mixInto(float* out, size_t frames);

    // The master fade: from full level (or the level it is at) to silence over
    // lengthFrames, starting with the next frame mixed, or at frame `at` of the
    // mix's input when that is later.
    void startFadeOut(int64_t lengthFrames, int64_t at = -1);
    void cancelFade();
    bool isFadeComplete() const { return fade_.isComplete(); }

    // A new stream begins: the limiter's delay line is emptied and the
    // position starts again from 0 (the fade and the sources stay).
    void restart();
    int64_t position() const { return position_; }
    // The frames of delay the limiter adds (live only; a render makes up for it).
    int latencyFrames() const { return limiter_.latencyFrames(); }

    // The reference tap (see MixListener).
    void addListener(MixListener* listener) override;
    void removeListener(MixListener* listener) override;
    bool hasListeners() const;
    // Offers a block the output has just handed over, with the output's latency.
    void offer(const Block& block, std::chrono::microseconds latency);

private:
    int channels_;
    int rate_;
    size_t sourcePass_;
    std::vector<MixSource*> sources_;
    std::vector<MixListener*> listeners_; // null: left during offer()
    bool offering_ = false;
    Limiter limiter_;
    Fade fade_;
    int64_t fadeAt_ = -1;      // a fade waiting for this input frame
    int64_t fadeLength_ = 0;
    int64_t length_ = -1;      // frames of a render; -1 live
    int64_t mixed_ = 0;        // frames into the limiter since the start
    int64_t position_ = 0;     // frames given out since the start
};

} // namespace mix
