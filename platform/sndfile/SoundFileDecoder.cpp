// SPDX-License-Identifier: MIT
#include "platform/sndfile/SoundFileDecoder.h"

#include "platform/FileName.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace platform::sndfile {

using platform::baseName;

namespace {

// File frames read per step: small enough to keep memory flat, big enough that
// the per-call cost of libsndfile and libsoxr disappears.
constexpr size_t kChunkFrames = 4096;
// What a sound file must be to be read at all.
constexpr long long kLowestRate = 8000;
constexpr long long kHighestRate = 384000;
constexpr long long kMostChannels = 8;
constexpr long long kLongestSeconds = 7 * 24 * 3600;
// Samples past full scale in float files are kept, up to 80 dB over it.
constexpr float kLoudest = 10000.0f;

void setError(platform::Error* error, std::string text)
{
    if (error)
        error->localizedDescription = std::move(text);
}

} // namespace

std::string SoundFileDecoder::outsideLimits(long long rate, long long channels, long long frames)
{
    // Files nobody should read: a rate no sound card runs at, more channels than
    // any speaker layout, a length no recording reaches. Each can only cost time
    // or memory (a rate of 2^31 Hz to resample, a window of a thousand channels,
    // a length that overflows the arithmetic), so they are refused like a file
    // that is not sound.
    if (rate < kLowestRate || rate > kHighestRate)
        return "has a rate of " + std::to_string(rate) + " Hz, outside 8000 to 384000 Hz";
    if (channels < 1 || channels > kMostChannels)
        return "has " + std::to_string(channels) + " channels, " + (channels < 1 ? "none to read" : "more than 8");
    if (frames >= 0 && frames / rate > kLongestSeconds)
        return "claims " + std::to_string(frames / rate / 3600) + " hours, more than a week";
    return {};
}

std::unique_ptr<SoundFileDecoder> SoundFileDecoder::open(const std::string& path, int outRate, int outChannels,
                                                         platform::Error* error)
{
    const std::string quoted = "The file \"" + baseName(path) + "\"";
    if (outRate <= 0 || outChannels <= 0) {
        setError(error, quoted + " cannot be decoded to " + std::to_string(outRate) + " Hz, "
                     + std::to_string(outChannels) + " channels.");
        return nullptr;
    }
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        setError(error, quoted + " could not be opened: "
                     + (path.empty() ? std::string("no file was named") : std::string(std::strerror(err))) + ".");
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        setError(error, quoted + " is a folder, not a sound file.");
        return nullptr;
    }
    if (st.st_size == 0) {
        setError(error, quoted + " is empty.");
        return nullptr;
    }

    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        setError(error, quoted + " is not a sound file (" + sf_strerror(nullptr) + ").");
        return nullptr;
    }
    if (info.samplerate <= 0 || info.channels <= 0) {
        sf_close(file);
        setError(error, quoted + " is not a sound file (it names no rate or channels).");
        return nullptr;
    }
    // Too short to be heard is refused here too: an end reported every frame.
    const long long knownFrames = info.frames == SF_COUNT_MAX ? -1 : static_cast<long long>(info.frames);
    std::string odd = outsideLimits(info.samplerate, info.channels, knownFrames);
    if (odd.empty() && info.frames < info.samplerate / 100)
        odd = "is under 10 ms long (" + std::to_string(info.frames) + " frames at " + std::to_string(info.samplerate)
            + " Hz)";
    if (!odd.empty()) {
        sf_close(file);
        setError(error, quoted + " " + odd + ".");
        return nullptr;
    }
    // Samples beyond full scale in float files are kept, not wrapped (up to kLoudest).
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);

    std::unique_ptr<SoundFileDecoder> decoder(new SoundFileDecoder);
    decoder->path_ = path;
    decoder->name_ = baseName(path);
    decoder->file_ = file;
    decoder->fileRate_ = info.samplerate;
    decoder->fileChannels_ = info.channels;
    decoder->fileFrames_ = info.frames;
    decoder->outRate_ = outRate;
    decoder->outChannels_ = outChannels;
    decoder->raw_.resize(kChunkFrames * static_cast<size_t>(info.channels));
    decoder->mapped_.resize(kChunkFrames * static_cast<size_t>(outChannels));
    if (info.samplerate != outRate && !decoder->resetResampler()) {
        setError(error, quoted + " cannot be resampled from " + std::to_string(info.samplerate) + " Hz.");
        return nullptr;
    }
    return decoder;
}

SoundFileDecoder::~SoundFileDecoder()
{
    if (resampler_)
        soxr_delete(resampler_);
    if (file_)
        sf_close(file_);
}

bool SoundFileDecoder::resetResampler()
{
    if (resampler_) {
        soxr_delete(resampler_);
        resampler_ = nullptr;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t err = nullptr;
    resampler_ = soxr_create(fileRate_, outRate_, static_cast<unsigned>(outChannels_), &err, &io, &quality, nullptr);
    if (err) {
        if (resampler_)
            soxr_delete(resampler_);
        resampler_ = nullptr;
        return false;
    }
    return resampler_ != nullptr;
}

double SoundFileDecoder::durationSeconds() const
{
    return fileRate_ > 0 ? static_cast<double>(fileFrames_) / fileRate_ : 0.0;
}

bool SoundFileDecoder::rewind()
{
    if (sf_seek(file_, 0, SEEK_SET) < 0)
        return false;
    inputDone_ = flushed_ = failed_ = false;
    failure_ = {};
    mappedFrames_ = mappedOffset_ = 0;
    if (resampler_)
        return resetResampler();
    return true;
}

size_t SoundFileDecoder::readFile(float* into, size_t frames)
{
    const sf_count_t got = sf_readf_float(file_, into, static_cast<sf_count_t>(frames));
    const size_t n = got > 0 ? static_cast<size_t>(got) : 0;
    // A float file can hold NaN, infinity or 1e38 (which a resampler or a mix down
    // turns into infinity): one such sample stays for good in the state of a
    // recursive filter (the detector's high-pass, the echo canceller). Past here
    // every sample is a number (silence for those that are not) within kLoudest.
    for (float* s = into; s != into + n * static_cast<size_t>(fileChannels_); ++s)
        *s = std::isfinite(*s) ? std::clamp(*s, -kLoudest, kLoudest) : 0.0f;
    if (n < frames) {
        inputDone_ = true;
        if (sf_error(file_) != SF_ERR_NO_ERROR) {
            failed_ = true;
            failure_.localizedDescription = "The file \"" + name_ + "\" could not be decoded ("
                + sf_strerror(file_) + ").";
        }
    }
    return n;
}

size_t SoundFileDecoder::readMapped(size_t frames)
{
    frames = std::min(frames, kChunkFrames);
    const size_t n = readFile(raw_.data(), frames);
    const size_t in = static_cast<size_t>(fileChannels_);
    const size_t out = static_cast<size_t>(outChannels_);
    for (size_t f = 0; f < n; ++f) {
        const float* src = raw_.data() + f * in;
        float* dst = mapped_.data() + f * out;
        if (in == out) {
            std::copy(src, src + in, dst);
        } else if (out == 1) {
            // Down to mono: the average keeps a centred sound at its level.
            float sum = 0;
            for (size_t c = 0; c < in; ++c)
                sum += src[c];
            dst[0] = sum / static_cast<float>(in);
        } else if (in == 1) {
            std::fill(dst, dst + out, src[0]);
        } else {
            // More or fewer channels than asked: front channels in order, repeated if short.
            for (size_t c = 0; c < out; ++c)
                dst[c] = src[c % in];
        }
    }
    mappedOffset_ = 0;
    mappedFrames_ = n;
    return n;
}

size_t SoundFileDecoder::read(float* interleavedOut, size_t frames)
{
    const size_t oc = static_cast<size_t>(outChannels_);
    size_t written = 0;
    while (written < frames && !failed_) {
        if (!resampler_ && fileChannels_ == outChannels_ && mappedFrames_ == 0) {
            // Same rate and channels: the file's frames go straight to the caller.
            if (!inputDone_)
                written += readFile(interleavedOut + written * oc, frames - written);
            break;
        }
        if (mappedFrames_ == 0 && !inputDone_)
            readMapped(resampler_ ? kChunkFrames : frames - written);
        if (failed_)
            break;
        if (!resampler_) {
            if (mappedFrames_ == 0)
                break;
            const size_t n = std::min(frames - written, mappedFrames_);
            std::copy_n(mapped_.data() + mappedOffset_ * oc, n * oc, interleavedOut + written * oc);
            mappedOffset_ += n;
            mappedFrames_ -= n;
            written += n;
            continue;
        }
        if (flushed_)
            break;
        // A null input tells the resampler the stream has ended, so it hands
        // out the tail it holds back for its filter.
        const float* in = mappedFrames_ ? mapped_.data() + mappedOffset_ * oc : nullptr;
        size_t used = 0;
        size_t made = 0;
        if (soxr_process(resampler_, in, mappedFrames_, &used, interleavedOut + written * oc, frames - written,
                         &made)) {
            failed_ = true;
            failure_.localizedDescription = "The file \"" + name_ + "\" could not be resampled.";
            break;
        }
        mappedOffset_ += used;
        mappedFrames_ -= used;
        written += made;
        if (!in && made == 0)
            flushed_ = true;
    }
    return written;
}

} // namespace platform::sndfile
