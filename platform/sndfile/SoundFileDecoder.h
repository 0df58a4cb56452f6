// SPDX-License-Identifier: MIT
#pragma once
// SoundFileDecoder: one sound file read with libsndfile and handed out as
// interleaved float frames at the rate and channel count the caller plays at.
// Files at another rate go through a streaming libsoxr resampler, so memory
// stays bounded whatever the file's length. It is plain C++ on purpose (no Qt):
// the live players and the offline renderer both decode through it.
#include "platform/Error.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;
struct soxr;

namespace platform::sndfile {

class SoundFileDecoder {
public:
    // The file opened for reading, or nothing and *error (if given) holds a
    // readable description naming the file: missing, empty, not a sound file, or
    // not one to play (a rate outside 8-384 kHz, over 8 channels, under 10 ms).
    static std::unique_ptr<SoundFileDecoder> open(const std::string& path, int outRate, int outChannels,
                                                  platform::Error* error);
    // The limits every sound file read by this program is held to, samples and
    // takes alike, checked on the header before anything the size of its claims
    // is allocated or read: 8000 to 384000 Hz, 1 to 8 channels, at most a week
    // long (frames < 0: a length the header does not tell). "" within them;
    // otherwise what is wrong, as "has 1024 channels, more than 8".
    static std::string outsideLimits(long long rate, long long channels, long long frames);
    ~SoundFileDecoder();
    SoundFileDecoder(const SoundFileDecoder&) = delete;
    SoundFileDecoder& operator=(const SoundFileDecoder&) = delete;

    // Writes up to frames interleaved frames; returns how many, 0 at the end
    // (or after a decode error, see failed()).
    size_t read(float* interleavedOut, size_t frames);
    // Back to the first frame; false when the file cannot seek.
    bool rewind();
    // A read error was met while decoding: the output stopped early.
    bool failed() const { return failed_; }
    const platform::Error& failure() const { return failure_; }

    double durationSeconds() const;
    int fileRate() const { return fileRate_; }
    int fileChannels() const { return fileChannels_; }
    long long fileFrames() const { return fileFrames_; }
    int outRate() const { return outRate_; }
    int outChannels() const { return outChannels_; }

private:
    SoundFileDecoder() = default;
    // Reads and channel-maps up to frames file frames into mapped_; returns the count.
    size_t readFile(float* into, size_t frames);
    size_t readMapped(size_t frames);
    bool resetResampler();

    std::string path_;
    std::string name_;
    sf_private_tag* file_ = nullptr;
    soxr* resampler_ = nullptr;
    int fileRate_ = 0;
    int fileChannels_ = 0;
    long long fileFrames_ = 0;
    int outRate_ = 0;
    int outChannels_ = 0;
    bool inputDone_ = false;   // the file gave its last frame
    bool flushed_ = false;     // the resampler gave its last frame
    bool failed_ = false;
    platform::Error failure_;
    std::vector<float> raw_;    // file frames as read, file channel count
    std::vector<float> mapped_; // the same frames at the output channel count
    size_t mappedFrames_ = 0;   // mapped frames not yet passed to the resampler
    size_t mappedOffset_ = 0;
};

} // namespace platform::sndfile
