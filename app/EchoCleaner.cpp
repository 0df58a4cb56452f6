// SPDX-License-Identifier: MIT
#include "app/EchoCleaner.h"

#include "echo/AlignmentFinder.h"
#include "echo/SpeakerFit.h"
#include "platform/Log.h"

#include <algorithm>

namespace app {

namespace {

constexpr int kAnalysisRate = 8000;
constexpr size_t kBlock = 4096;
// The speaker's curve is fitted on a minute of the recording, past its first
// seconds, at 16 kHz: the curve does not depend on the rate, the work does,
// and at 8 kHz too many of a clipping speaker's harmonics fold back into the
// band to tell the drive.
constexpr double kFitFromSeconds = 10.0;
constexpr double kFitSeconds = 60.0;
constexpr int kFitRate = 16000;

// Up to frames frames of the decoder (mono) from where it stands into out; what it gave.
size_t readInto(platform::sndfile::SoundFileDecoder& decoder, std::vector<float>& out, size_t frames)
{
    out.resize(frames);
    size_t got = 0;
    while (got < frames) {
        const size_t n = decoder.read(out.data() + got, std::min(kBlock, frames - got));
        if (n == 0)
            break;
        got += n;
    }
    out.resize(got);
    return got;
}

// Passes frames frames of the decoder (mono) by.
void skip(platform::sndfile::SoundFileDecoder& decoder, size_t frames)
{
    std::vector<float> block(kBlock);
    for (size_t done = 0; done < frames;) {
        const size_t n = decoder.read(block.data(), std::min(kBlock, frames - done));
        if (n == 0)
            break;
        done += n;
    }
}

} // namespace

std::unique_ptr<EchoCleaner> EchoCleaner::open(const std::string& input, const std::string& reference, int rate,
                                               int channels, platform::Error* error)
{
    std::unique_ptr<EchoCleaner> c(new EchoCleaner);
    c->inputPath_ = input;
    c->referencePath_ = reference;
    c->rate_ = rate;
    c->channels_ = channels;
    c->input_ = platform::sndfile::SoundFileDecoder::open(input, rate, channels, error);
    if (!c->input_)
        return nullptr;
    // The played sound at the recording's rate, through the same resampler:
    // another would keep or lose a different sliver at the top of the band.
    c->reference_ = platform::sndfile::SoundFileDecoder::open(reference, rate, 1, error);
    if (!c->reference_)
        return nullptr;
    echo::EchoPathSettings ps;
    ps.sampleRate = rate;
    ps.channels = channels;
    ps.referenceRate = rate;
    c->path_ = echo::EchoPath::create(ps);
    if (!c->path_) {
        if (error)
            error->localizedDescription = "no echo canceller runs at " + std::to_string(rate) + " Hz";
        return nullptr;
    }
    c->in_.resize(kBlock * size_t(channels));
    c->out_.resize((kBlock + c->path_->frameSize()) * size_t(channels));
    c->ref_.resize(kBlock);
    return c;
}

bool EchoCleaner::fail(const platform::Error& error)
{
    failed_ = true;
    failure_ = error;
    return false;
}

bool EchoCleaner::openMono(int rate, std::unique_ptr<platform::sndfile::SoundFileDecoder>* mic,
                           std::unique_ptr<platform::sndfile::SoundFileDecoder>* played)
{
    platform::Error error;
    *mic = platform::sndfile::SoundFileDecoder::open(inputPath_, rate, 1, &error);
    if (!*mic)
        return fail(error);
    *played = platform::sndfile::SoundFileDecoder::open(referencePath_, rate, 1, &error);
    if (!*played)
        return fail(error);
    return true;
}

bool EchoCleaner::align(const std::function<bool(double)>& progress)
{
    std::unique_ptr<platform::sndfile::SoundFileDecoder> mic, played;
    if (!openMono(kAnalysisRate, &mic, &played))
        return false;
    echo::AlignmentFinderSettings fs;
    fs.sampleRate = kAnalysisRate;
    echo::AlignmentFinder finder(fs);
    std::vector<float> a(kBlock), b(kBlock);
    int64_t heard = 0;
    for (;;) {
        const size_t n = mic->read(a.data(), kBlock);
        const size_t m = played->read(b.data(), kBlock);
        if (m > 0)
            finder.pushReference(b.data(), m);
        if (n == 0)
            break;
        finder.pushMicrophone(a.data(), n);
        heard += int64_t(n);
        if (!progress(double(heard) / kAnalysisRate))
            return false;
    }
    if (mic->failed())
        return fail(mic->failure());
    if (played->failed())
        return fail(played->failure());
    // What was played after the recording ended still completes the last stretch.
    while (const size_t m = played->read(b.data(), kBlock)) {
        finder.pushReference(b.data(), m);
        if (finder.matches() > 0 && m < kBlock)
            break;
    }
    alignment_ = finder.result();
    if (!alignment_)
        return true;
    path_->setAlignment(*alignment_);
    return fitSpeaker();
}

bool EchoCleaner::fitSpeaker()
{
    const int rate = kFitRate;
    std::unique_ptr<platform::sndfile::SoundFileDecoder> mic, played;
    if (!openMono(rate, &mic, &played))
        return false;
    // A minute of the recording, and the played sound that reaches it (a second either side).
    const double duration = mic->durationSeconds();
    const double from = duration > kFitFromSeconds + kFitSeconds ? kFitFromSeconds : 0.0;
    const double clock = 1.0 - alignment_->driftPpm * 1e-6;
    const double playedFrom = std::max(0.0, from * clock - alignment_->delaySeconds - 1.0);
    std::vector<float> micStretch, playedStretch;
    skip(*mic, size_t(from * rate));
    readInto(*mic, micStretch, size_t(kFitSeconds * rate));
    skip(*played, size_t(playedFrom * rate));
    readInto(*played, playedStretch, size_t((kFitSeconds + 2.0) * rate));
    if (mic->failed())
        return fail(mic->failure());
    if (played->failed())
        return fail(played->failure());
    echo::SpeakerFitSettings fs;
    fs.sampleRate = rate;
    speaker_ = echo::SpeakerFit(fs).fit(micStretch.data(), micStretch.size(), int64_t(from * rate),
                                        playedStretch.data(), playedStretch.size(), int64_t(playedFrom * rate),
                                        *alignment_);
    path_->setSpeakerCurve(speaker_.curve);
    if (!speaker_.curve.linear())
        platform::logMessage(platform::LogPriority::Info,
                             "the speaker clips: roll-off " + std::to_string(int(speaker_.curve.rollOffHz)) +
                                 " Hz, drive " + std::to_string(speaker_.curve.drive) + " (" +
                                 std::to_string(int(speaker_.linearDb - speaker_.curveDb)) +
                                 " dB more of the echo explained)");
    return true;
}

size_t EchoCleaner::read(float* out, size_t frames)
{
    const auto ch = size_t(channels_);
    size_t given = 0;
    while (given < frames && !failed_) {
        if (outAt_ < outFrames_) {
            const size_t n = std::min(frames - given, outFrames_ - outAt_);
            std::copy(out_.begin() + long(outAt_ * ch), out_.begin() + long((outAt_ + n) * ch), out + given * ch);
            outAt_ += n;
            given += n;
            continue;
        }
        if (inputDone_)
            break;
        const size_t n = input_->read(in_.data(), kBlock);
        if (input_->failed()) {
            fail(input_->failure());
            break;
        }
        // The played sound runs a second and a half ahead of the recording's position:
        // the echo of a reference that started later may be in the recording already.
        const double clock = alignment_ ? 1.0 - alignment_->driftPpm * 1e-6 : 1.0;
        const double delay = alignment_ ? alignment_->delaySeconds : 0.0;
        const auto wanted = int64_t(
            (double(path_->position() + int64_t(n)) / rate_ * clock - delay + 1.5) * rate_);
        while (refPushed_ < wanted) {
            const size_t m = reference_->read(ref_.data(), std::min<size_t>(kBlock, size_t(wanted - refPushed_)));
            if (m == 0) {
                if (reference_->failed())
                    fail(reference_->failure());
                refPushed_ = INT64_MAX / 4; // the played sound has ended
                break;
            }
            path_->pushReference(ref_.data(), m, refPushed_);
            refPushed_ += int64_t(m);
        }
        if (failed_)
            break;
        outAt_ = 0;
        if (n == 0) {
            inputDone_ = true;
            outFrames_ = path_->finish(out_.data());
        } else {
            outFrames_ = path_->process(in_.data(), n, out_.data());
        }
    }
    return given;
}

} // namespace app
