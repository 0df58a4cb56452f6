// SPDX-License-Identifier: MIT
#pragma once
// EchoCleaner: a recording less the echo of what was played into the room,
// read from two files (`noisebed detect --reference`, `noisebed clean`). First
// align() listens through both at 8 kHz to find the delay (the reference may
// start up to a second before or after the recording) and the drift between
// the two devices' clocks, then the curve of the speaker that played it (a
// small one may clip) from a minute of both; then read() hands out the recording, decoded at the
// asked rate and channel count, with the played sound (resampled by libsoxr)
// cancelled. Memory stays bounded whatever the length. Main thread only.
#include "echo/Alignment.h"
#include "echo/EchoPath.h"
#include "echo/SpeakerFit.h"
#include "platform/Error.h"
#include "platform/sndfile/SoundFileDecoder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class EchoCleaner {
public:
    // Both files opened, or nothing and a one-line *error naming the bad one.
    static std::unique_ptr<EchoCleaner> open(const std::string& input, const std::string& reference, int rate,
                                             int channels, platform::Error* error);

    // Finds the alignment. progress(seconds of input heard) returns false to
    // stop; false when stopped or a file failed (see failure()).
    bool align(const std::function<bool(double)>& progress);
    // The alignment found; nothing when the reference is not heard in the input.
    const std::optional<echo::Alignment>& alignment() const { return alignment_; }
    // The speaker's curve found after the alignment (linear when none explains the echo better).
    const echo::SpeakerFitResult& speaker() const { return speaker_; }

    // Up to frames cleaned frames (interleaved at the asked rate and channels); 0 at the end.
    size_t read(float* out, size_t frames);
    bool failed() const { return failed_; }
    const platform::Error& failure() const { return failure_; }
    double durationSeconds() const { return input_->durationSeconds(); }

private:
    EchoCleaner() = default;
    bool fail(const platform::Error& error);
    bool fitSpeaker();
    // Both files again from their start, mono at rate; false (failed()) when one will not open.
    bool openMono(int rate, std::unique_ptr<platform::sndfile::SoundFileDecoder>* mic,
                  std::unique_ptr<platform::sndfile::SoundFileDecoder>* played);

    std::string inputPath_, referencePath_;
    int rate_ = 0, channels_ = 0;
    std::unique_ptr<platform::sndfile::SoundFileDecoder> input_, reference_;
    std::unique_ptr<echo::EchoPath> path_;
    std::optional<echo::Alignment> alignment_;
    echo::SpeakerFitResult speaker_;
    std::vector<float> in_, ref_, out_;
    size_t outFrames_ = 0, outAt_ = 0;
    int64_t refPushed_ = 0;
    bool inputDone_ = false;
    bool failed_ = false;
    platform::Error failure_;
};

} // namespace app
