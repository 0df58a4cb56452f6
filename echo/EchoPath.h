// SPDX-License-Identifier: MIT
#pragma once
// EchoPath: a microphone's frames (any rate, any channel count) less the echo
// of what was played. The played sound comes in blocks with their frame
// positions, at its own rate; the Alignment says where in it each microphone
// frame's echo began. Every 10 ms frame, the played sound is read from the
// ReferenceLine at the microphone's rate, `leadSeconds` ahead of its echo and
// following the drift, and each channel's canceller takes the echo out and
// suppresses what is left. While nothing was played within the filter's reach
// the frame passes through untouched and no canceller runs. The played
// sound goes through the speaker's curve (SpeakerModel) as it comes in, so a
// speaker that clips is cancelled as well as one that does not.
//
// Output lags input by less than one frame: process() returns what is ready,
// finish() the rest, so the total out equals the total in. Single-threaded;
// process(), pushReference() and finish() allocate nothing.
#include "echo/Alignment.h"
#include "echo/EchoCanceller.h"
#include "echo/ReferenceLine.h"
#include "echo/SpeakerModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace echo {

struct EchoPathSettings {
    int sampleRate = 16000; // the microphone's
    int channels = 1;
    int referenceRate = 16000;
    CancellerKind kind = CancellerKind::Speex;
    // A bedroom's tail is 60 dB down well within 0.3 s; a longer filter learns more slowly.
    double filterSeconds = 0.3;
    // How far the read runs ahead of the alignment: its error, and reflections
    // that arrive before the strongest path. A delay found from the sound is
    // exact to a sample; one from latency reports is not.
    double leadSeconds = 0.01;
    bool suppressResidual = true;
    double historySeconds = 4.0; // how much played sound is kept for a late microphone
    SpeakerCurve speaker;        // what the speaker makes of the played sound (SpeakerFit finds it)
};

class EchoPath {
public:
    // Nothing when the canceller cannot run at that rate.
    static std::unique_ptr<EchoPath> create(const EchoPathSettings& settings);
    EchoPath(const EchoPathSettings& settings, std::vector<std::unique_ptr<EchoCanceller>> cancellers);

    void setAlignment(const Alignment& alignment) { alignment_ = alignment; }
    const Alignment& alignment() const { return alignment_; }
    // The speaker's curve for the played sound pushed from now on.
    void setSpeakerCurve(const SpeakerCurve& curve) { speaker_ = SpeakerModel(curve, settings_.referenceRate); }
    const SpeakerCurve& speakerCurve() const { return speaker_.curve(); }
    // Played frames (mono) from this position of the played sound on.
    void pushReference(const float* mono, size_t count, int64_t position);
    // count interleaved microphone frames in; returns how many cleaned frames
    // were written to out, which has room for count + frameSize() frames.
    size_t process(const float* in, size_t count, float* out);
    // The input ended: the last partial frame, returned as in process().
    size_t finish(float* out);

    // Nothing played within reach of the next frame: it would pass through as it is.
    bool hearsNothing() const;
    // Microphone frames gathered for a frame not yet run.
    size_t pending() const { return fill_; }
    // The owner passes count frames by (nothing pending): only the position moves on.
    void skip(size_t count);
    // The played stream starts again (from position 0): what was kept of it goes.
    void restartReference()
    {
        line_.clear();
        speaker_.reset();
    }

    size_t frameSize() const { return frame_; }
    int channels() const { return channels_; }
    // Microphone frames taken in so far.
    int64_t position() const { return micPos_ + int64_t(fill_); }
    // Frames that went through the canceller (the rest passed through).
    int64_t cancelledFrames() const { return cancelled_; }
    void reset();

private:
    void runFrame(float* out);
    double readStart() const;

    EchoPathSettings settings_;
    int channels_;
    size_t frame_;
    std::vector<std::unique_ptr<EchoCanceller>> cancellers_;
    ReferenceLine line_;
    SpeakerModel speaker_;
    std::vector<float> shaped_; // played frames through the speaker's curve, a chunk at a time
    Alignment alignment_;
    std::vector<float> in_;  // one frame, interleaved
    std::vector<float> last_; // the padded last frame's output
    size_t fill_ = 0;
    int64_t micPos_ = 0;     // first frame of in_
    int64_t cancelled_ = 0;
    std::vector<float> ref_, mic_, clean_;
};

} // namespace echo
