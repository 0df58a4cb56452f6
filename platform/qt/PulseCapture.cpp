// SPDX-License-Identifier: MIT
#include "platform/qt/PulseCapture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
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
// A server that has not answered by then is as good as none (told as a loss).
constexpr auto kOpenWait = std::chrono::milliseconds(1500);
constexpr auto kMainThreadWait = std::chrono::milliseconds(PulseCapture::kMainThreadWaitMs);
// One record per stretch of lost frames; the stretches lie in the unread part
// of the ring, a fragment or more apart, so this many never run out.
constexpr size_t kGapSlots = 512;

std::atomic<double> gRingSeconds {8.0};
std::atomic<int> gThreads {0};

std::string describe(int error)
{
    return std::string("the sound server's input cannot be opened (") + pa_strerror(error) + ")";
}

} // namespace

void PulseCapture::setRingSeconds(double seconds)
{
    gRingSeconds = seconds;
}

// What the capture thread and the object share. The thread holds its own
// reference, so the state lives until both are done with it. Every change the
// other side waits for is made under the mutex, so no wake-up is lost.
struct PulseCapture::Shared {
    enum class First { Nothing, Open, Loss };
    struct Gap {
        uint64_t at = 0;     // the stream position (in frames) where frames are missing
        uint64_t frames = 0; // how many
    };

    int rate = 0;
    int channels = 0;
    std::vector<int16_t> ring;  // frames, ringFrames of them
    size_t ringFrames = 0;
    std::atomic<uint64_t> writeFrames {0}; // frames put in by the thread (total)
    std::atomic<uint64_t> readFrames {0};  // frames taken by the main thread (total)
    std::atomic<long long> overruns {0};
    std::vector<Gap> gaps = std::vector<Gap>(kGapSlots); // a ring of records, single producer
    std::atomic<uint64_t> gapsWritten {0};
    std::atomic<uint64_t> gapsRead {0};
    std::atomic<bool> stopping {false};
    std::atomic<unsigned> opens {0};  // times the stream opened
    std::atomic<unsigned> losses {0}; // times it failed to open or broke

    std::mutex mutex; // for the rare state changes below, never per buffer
    std::condition_variable changed;
    std::string reason;
    First first = First::Nothing;
    bool finished = false;

    void run();
    void lost(const std::string& why)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reason = why;
        if (first == First::Nothing)
            first = First::Loss;
        losses.fetch_add(1, std::memory_order_release);
        changed.notify_all();
    }
    void opened()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (first == First::Nothing)
            first = First::Open;
        opens.fetch_add(1, std::memory_order_release);
        changed.notify_all();
    }
    // Waits for the retry delay, or less when stopping; false when stopping.
    bool pause()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return !changed.wait_for(lock, kRetry, [this] { return stopping.load(); });
    }
    // Tells the reader that frames are missing at the write position; false
    // when every record is still unread (the caller keeps counting).
    bool publishGap(uint64_t at, uint64_t frames)
    {
        const uint64_t gw = gapsWritten.load(std::memory_order_relaxed);
        if (gw - gapsRead.load(std::memory_order_acquire) >= gaps.size())
            return false;
        gaps[size_t(gw % gaps.size())] = Gap {at, frames};
        gapsWritten.store(gw + 1, std::memory_order_release);
        return true;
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
    uint64_t missing = 0; // frames lost and not yet told to the reader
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
            opened();
        }
        int error = 0;
        if (pa_simple_read(stream, buffer.data(), buffer.size() * sizeof(int16_t), &error) < 0) {
            pa_simple_free(stream);
            stream = nullptr;
            lost(std::string("the sound server's input went away (") + pa_strerror(error) + ")");
            wasLost = true;
            continue;
        }
        // Into the ring, unless the main thread has fallen a whole ring behind:
        // then the fragment is counted, and the reader hears where and how much.
        const uint64_t w = writeFrames.load(std::memory_order_relaxed);
        const uint64_t r = readFrames.load(std::memory_order_acquire);
        if (w - r + fragmentFrames > ringFrames) {
            overruns.fetch_add(static_cast<long long>(fragmentFrames), std::memory_order_relaxed);
            missing += fragmentFrames;
            if (publishGap(w, missing))
                missing = 0;
            continue;
        }
        if (missing > 0) {
            // The frames that follow a gap go in only once the gap is told.
            if (!publishGap(w, missing)) {
                overruns.fetch_add(static_cast<long long>(fragmentFrames), std::memory_order_relaxed);
                missing += fragmentFrames;
                continue;
            }
            missing = 0;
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
    const size_t fragmentFrames = size_t(rate_) * kFragmentMs / 1000;
    shared_->ringFrames = std::max(2 * fragmentFrames, size_t(double(rate_) * gRingSeconds.load()));
    shared_->ring.assign(shared_->ringFrames * size_t(channels_), 0);
    seenOpens_ = 0;
    seenLosses_ = 0;
    answerPending_ = false;
    startedAt_ = std::chrono::steady_clock::now();
    ++gThreads;
    std::thread([shared = shared_]() mutable {
        shared->run();
        shared.reset();
        --gThreads;
    }).detach();

    // The first answer, if it comes soon; otherwise it is told when it comes.
    Shared::First first = Shared::First::Nothing;
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->changed.wait_for(lock, kMainThreadWait, [this] { return shared_->first != Shared::First::Nothing; });
        first = shared_->first;
        if (first == Shared::First::Loss && reason)
            *reason = shared_->reason;
    }
    pollTimer_.start();
    if (first == Shared::First::Nothing) {
        answerPending_ = true;
        return true;
    }
    // The first result is the caller's answer, not news for the listener.
    if (first == Shared::First::Open)
        seenOpens_ = 1;
    else
        seenLosses_ = 1;
    return first == Shared::First::Open;
}

void PulseCapture::drain()
{
    if (!shared_ || !listener_)
        return;
    // Held here: the listener may stop the capture from inside a call.
    const std::shared_ptr<Shared> keep = shared_;
    Shared& s = *keep;
    const uint64_t w = s.writeFrames.load(std::memory_order_acquire);
    uint64_t r = s.readFrames.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t gr = s.gapsRead.load(std::memory_order_relaxed);
        const bool gap = gr < s.gapsWritten.load(std::memory_order_acquire);
        const Shared::Gap next = gap ? s.gaps[size_t(gr % s.gaps.size())] : Shared::Gap {};
        if (gap && next.at <= r) {
            s.gapsRead.store(gr + 1, std::memory_order_release);
            listener_->captureGap(size_t(next.frames));
            if (shared_ != keep)
                return; // the listener stopped the capture
            continue;
        }
        if (r >= w)
            return;
        const uint64_t end = gap ? std::min(w, next.at) : w;
        const size_t at = size_t(r % s.ringFrames);
        const size_t n = size_t(std::min<uint64_t>(end - r, s.ringFrames - at));
        listener_->captureFrames(s.ring.data() + at * size_t(channels_), n);
        r += n;
        s.readFrames.store(r, std::memory_order_release);
        if (shared_ != keep)
            return; // the listener stopped the capture
    }
}

void PulseCapture::poll()
{
    if (!shared_)
        return;
    const std::shared_ptr<Shared> keep = shared_;
    drain();
    if (shared_ != keep || !listener_)
        return;
    Shared::First first;
    std::string why;
    {
        std::lock_guard<std::mutex> lock(keep->mutex);
        first = keep->first;
        why = keep->reason;
    }
    if (answerPending_) {
        if (first == Shared::First::Open) {
            answerPending_ = false;
            seenOpens_ = 1; // what start() promised: no news
        } else if (first == Shared::First::Loss) {
            answerPending_ = false; // told below
        } else if (std::chrono::steady_clock::now() - startedAt_ >= kOpenWait) {
            // Still no word from the server: as good as none. Its own refusal,
            // should one come, is this same loss.
            answerPending_ = false;
            seenLosses_ = 1;
            listener_->captureLost("the sound server does not answer");
            return;
        }
    }
    const unsigned losses = keep->losses.load(std::memory_order_acquire);
    const unsigned opens = keep->opens.load(std::memory_order_acquire);
    if (losses > seenLosses_) {
        seenLosses_ = losses;
        // A loss and a return between two polls: both are told, in that order.
        listener_->captureLost(why);
        if (shared_ != keep)
            return;
    }
    if (opens > seenOpens_) {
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
    answerPending_ = false;
    std::unique_lock<std::mutex> lock(s->mutex);
    s->stopping = true;
    s->changed.notify_all();
    // A read returns within a fragment; a server that hangs is left to the thread.
    s->changed.wait_for(lock, kMainThreadWait, [&] { return s->finished; });
}

int PulseCapture::captureThreads()
{
    return gThreads.load();
}

bool PulseCapture::hasFrames() const
{
    return shared_ && shared_->writeFrames.load(std::memory_order_acquire) > shared_->readFrames.load();
}

long long PulseCapture::overruns() const
{
    return shared_ ? shared_->overruns.load() : 0;
}

} // namespace platform::qt
