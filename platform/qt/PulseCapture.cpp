// SPDX-License-Identifier: MIT
#include "platform/qt/PulseCapture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::qt {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(500);
constexpr auto kOpenWait = std::chrono::milliseconds(1500);
constexpr auto kStopWait = std::chrono::milliseconds(500);
constexpr int kRingSeconds = 8;

std::string describe(int error)
{
    return std::string("the sound server's input cannot be opened (") + pa_strerror(error) + ")";
}

} // namespace

// What the capture thread and the object share. The thread holds its own
// reference, so the state lives until both are done with it.
struct PulseCapture::Shared {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> ring;  // frames, ringFrames of them
    size_t ringFrames = 0;
    std::atomic<uint64_t> writeFrames {0}; // frames put in by the thread (total)
    std::atomic<uint64_t> readFrames {0};  // frames taken by the main thread (total)
    std::atomic<long long> overruns {0};
    std::atomic<bool> stopping {false};
    std::atomic<unsigned> opens {0};  // times the stream opened
    std::atomic<unsigned> losses {0}; // times it failed to open or broke

    std::mutex mutex; // for the rare state changes below, never per buffer
    std::condition_variable changed;
    std::string reason;
    bool finished = false;

    void run();
    void lost(const std::string& why)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            reason = why;
        }
        losses.fetch_add(1, std::memory_order_release);
        changed.notify_all();
    }
    // Waits for the retry delay, or less when stopping; false when stopping.
    bool pause()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return !changed.wait_for(lock, kRetry, [this] { return stopping.load(); });
    }
};

void PulseCapture::Shared::run()
{
    const pa_sample_spec sampleFormat {PA_SAMPLE_S16LE, uint32_t(rate), uint8_t(channels)};
    const size_t fragmentFrames = size_t(rate) * kFragmentMs / 1000;
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr); // every field "server's choice"...
    attr.fragsize = uint32_t(fragmentFrames * channels * sizeof(int16_t)); // ...but short reads
    std::vector<int16_t> buffer(fragmentFrames * size_t(channels));
    pa_simple* stream = nullptr;
    bool wasLost = false;
    while (!stopping) {
        if (!stream) {
            int error = 0;
            stream = pa_simple_new(nullptr, "noisebed", PA_STREAM_RECORD, nullptr, "Microphone", &sampleFormat, nullptr,
                                   &attr, &error);
            if (!stream) {
                if (!wasLost)
                    lost(describe(error));
                wasLost = true;
                if (!pause())
                    break;
                continue;
            }
            wasLost = false;
            opens.fetch_add(1, std::memory_order_release);
            changed.notify_all();
        }
        int error = 0;
        if (pa_simple_read(stream, buffer.data(), buffer.size() * sizeof(int16_t), &error) < 0) {
            pa_simple_free(stream);
            stream = nullptr;
            lost(std::string("the sound server's input went away (") + pa_strerror(error) + ")");
            wasLost = true;
            continue;
        }
        // Into the ring, unless the main thread has fallen a whole ring behind.
        const uint64_t w = writeFrames.load(std::memory_order_relaxed);
        const uint64_t r = readFrames.load(std::memory_order_acquire);
        if (w - r + fragmentFrames > ringFrames) {
            overruns.fetch_add(static_cast<long long>(fragmentFrames), std::memory_order_relaxed);
            continue;
        }
        size_t done = 0;
        while (done < fragmentFrames) {
            const size_t at = size_t((w + done) % ringFrames);
            const size_t n = std::min(fragmentFrames - done, ringFrames - at);
            std::memcpy(ring.data() + at * size_t(channels), buffer.data() + done * size_t(channels),
                        n * size_t(channels) * sizeof(int16_t));
            done += n;
        }
        writeFrames.store(w + fragmentFrames, std::memory_order_release);
    }
    if (stream)
        pa_simple_free(stream);
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    changed.notify_all();
}

PulseCapture::PulseCapture(int rate, int channels, PulseCaptureListener* listener)
    : rate_(rate), channels_(channels), listener_(listener)
{
    pollTimer_.setInterval(kFragmentMs);
    connect(&pollTimer_, &QTimer::timeout, this, &PulseCapture::poll);
}

PulseCapture::~PulseCapture()
{
    stop();
}

bool PulseCapture::start(std::string* reason)
{
    if (shared_)
        return true;
    shared_ = std::make_shared<Shared>();
    shared_->rate = rate_;
    shared_->channels = channels_;
    shared_->ringFrames = size_t(rate_) * kRingSeconds;
    shared_->ring.assign(shared_->ringFrames * size_t(channels_), 0);
    seenOpens_ = 0;
    seenLosses_ = 0;
    std::thread([shared = shared_] { shared->run(); }).detach();

    // Wait for the first open or failure, a bounded time: a server that does not
    // answer is as good as none.
    bool open = false;
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->changed.wait_for(lock, kOpenWait,
                                  [this] { return shared_->opens.load() > 0 || shared_->losses.load() > 0; });
        open = shared_->opens.load() > 0;
        if (!open && reason)
            *reason = shared_->losses.load() > 0 ? shared_->reason : std::string("the sound server does not answer");
    }
    // The first result is the caller's answer, not news for the listener.
    seenOpens_ = shared_->opens.load();
    seenLosses_ = open ? 0 : std::max(1u, shared_->losses.load());
    pollTimer_.start();
    return open;
}

void PulseCapture::drain()
{
    if (!shared_ || !listener_)
        return;
    Shared& s = *shared_;
    const uint64_t w = s.writeFrames.load(std::memory_order_acquire);
    uint64_t r = s.readFrames.load(std::memory_order_relaxed);
    while (r < w) {
        const size_t at = size_t(r % s.ringFrames);
        const size_t n = size_t(std::min<uint64_t>(w - r, s.ringFrames - at));
        listener_->captureFrames(s.ring.data() + at * size_t(channels_), n);
        r += n;
        s.readFrames.store(r, std::memory_order_release);
        if (!shared_)
            return; // the listener stopped the capture
    }
}

void PulseCapture::poll()
{
    if (!shared_)
        return;
    std::shared_ptr<Shared> keep = shared_;
    drain();
    if (!shared_ || !listener_)
        return;
    const unsigned losses = keep->losses.load(std::memory_order_acquire);
    const unsigned opens = keep->opens.load(std::memory_order_acquire);
    if (losses != seenLosses_) {
        seenLosses_ = losses;
        std::string why;
        {
            std::lock_guard<std::mutex> lock(keep->mutex);
            why = keep->reason;
        }
        // A loss and a return between two polls: both are told, in that order.
        listener_->captureLost(why);
        if (!shared_)
            return;
    }
    if (opens != seenOpens_) {
        seenOpens_ = opens;
        listener_->captureReturned();
    }
}

void PulseCapture::stop()
{
    pollTimer_.stop();
    if (!shared_)
        return;
    std::shared_ptr<Shared> s = std::move(shared_);
    shared_.reset();
    s->stopping = true;
    s->changed.notify_all();
    // A read returns within a fragment; a hung server is left to the thread.
    std::unique_lock<std::mutex> lock(s->mutex);
    s->changed.wait_for(lock, kStopWait, [&] { return s->finished; });
}

long long PulseCapture::overruns() const
{
    return shared_ ? shared_->overruns.load() : 0;
}

} // namespace platform::qt
