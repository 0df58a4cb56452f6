// SPDX-License-Identifier: MIT
#include "app/EchoCleaner.h"

#include "echo/AlignmentFinder.h"

#include <algorithm>

namespace app {

namespace {

constexpr int kAnalysisRate = 8000;
constexpr size_t kBlock = 4096;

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

bool EchoCleaner::align(const std::function<bool(double)>& progress)
{
    platform::Error error;
    auto mic = platform::sndfile::SoundFileDecoder::open(inputPath_, kAnalysisRate, 1, &error);
    if (!mic)
        return fail(error);
    auto played = platform::sndfile::SoundFileDecoder::open(referencePath_, kAnalysisRate, 1, &error);
    if (!played)
        return fail(error);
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
    if (alignment_)
        path_->setAlignment(*alignment_);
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
