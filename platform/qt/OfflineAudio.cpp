// SPDX-License-Identifier: MIT
#include "platform/qt/OfflineAudio.h"

#include "platform/qt/SoundFile.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

// The mix's inner loop: the two blocks never overlap, which lets it run
// several frames per instruction.
void addScaled(float* __restrict out, const float* __restrict in, size_t n, float gain)
{
#pragma GCC ivdep
    // With n of zero nothing is added, so callers can pass a zero count, as an ended or empty
    // source gives.
    for (size_t i = 0; i < n; ++i)
        out[i] += gain * in[i];
}

} // namespace

// State of the one output queue: buffers owns the buffer records handed out, memory owns the float
// storage they point into, and enqueued holds buffers in play order. The AudioQueueRef handed out
// is this struct's address.
struct OfflineAudioQueueService::Queue {
    AudioQueueOutputCallback callback = nullptr;
    void* userData = nullptr;
    std::vector<std::unique_ptr<AudioQueueBuffer>> buffers;
    // Each block is byteCapacity / 4 + 1 floats, so even a capacity under 4 bytes gets a non-empty
    // block with a usable data pointer.
    std::vector<std::vector<float>> memory;
    std::deque<AudioQueueBufferRef> enqueued;
    bool started = false;
};

OfflineAudioQueueService::OfflineAudioQueueService() = default;
OfflineAudioQueueService::~OfflineAudioQueueService() = default;

OSStatus OfflineAudioQueueService::newOutput(const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                                             void* userData, AudioQueueRef* outQueue)
{
    // A second queue is refused while one exists, as is any format other than one channel of
    // 4-byte frames; every refusal in this class returns -50.
    if (queue_ || format.mChannelsPerFrame != 1 || format.mBytesPerFrame != 4)
        return -50; // one mono float stream at a time
    queue_ = std::make_unique<Queue>();
    queue_->callback = callback;
    queue_->userData = userData;
    // A new queue starts at frame 0 of its first buffer.
    frontOffset_ = 0;
    *outQueue = reinterpret_cast<AudioQueueRef>(queue_.get());
    return 0;
}

OSStatus OfflineAudioQueueService::allocateBuffer(AudioQueueRef ref, uint32_t byteCapacity, AudioQueueBufferRef* out)
{
    // A ref that is not the live queue, such as one kept after dispose, is refused.
    if (!queue_ || reinterpret_cast<AudioQueueRef>(queue_.get()) != ref)
        return -50;
    // Example: a capacity of 4096 bytes gives 1025 floats. Moving the inner vectors when the outer
    // one grows keeps their storage, so earlier mAudioData pointers stay valid until dispose.
    queue_->memory.emplace_back(byteCapacity / 4 + 1);
    auto b = std::make_unique<AudioQueueBuffer>();
    b->mAudioData = queue_->memory.back().data();
    b->mAudioDataBytesCapacity = byteCapacity;
    *out = b.get();
    queue_->buffers.push_back(std::move(b));
    return 0;
}

OSStatus OfflineAudioQueueService::enqueueBuffer(AudioQueueRef ref, AudioQueueBufferRef buffer)
{
    if (!queue_ || reinterpret_cast<AudioQueueRef>(queue_.get()) != ref)
        return -50;
    // Enqueueing only appends; nothing is consumed until start() and a pull through mixInto().
    queue_->enqueued.push_back(buffer);
    return 0;
}

OSStatus OfflineAudioQueueService::start(AudioQueueRef ref)
{
    if (!queue_ || reinterpret_cast<AudioQueueRef>(queue_.get()) != ref)
        return -50;
    queue_->started = true;
    return 0;
}

OSStatus OfflineAudioQueueService::dispose(AudioQueueRef ref, bool)
{
    if (!queue_ || reinterpret_cast<AudioQueueRef>(queue_.get()) != ref)
        return -50;
    // All buffers and their memory go with the queue, so any buffer ref kept by the caller is
    // dangling afterwards.
    queue_.reset();
    frontOffset_ = 0;
    return 0;
}

void OfflineAudioQueueService::mixInto(float* out, size_t frames, float gain)
{
    size_t done = 0;
    // An empty buffer (silent type) is handed back at most once per pull, so a
    // stream that keeps producing nothing cannot spin here.
    int emptyInARow = 0;
    // Frames of out past what the queue supplies are left as the caller had them.
    while (done < frames && queue_ && queue_->started && !queue_->enqueued.empty()) {
        AudioQueueBufferRef front = queue_->enqueued.front();
        const size_t available = front->mAudioDataByteSize / 4;
        const auto* data = static_cast<const float*>(front->mAudioData);
        // The inner min keeps the subtraction from wrapping when the offset is past the buffer.
        // Example: frames 512, done 100, available 300, offset 250 gives n = min(412, 50) = 50.
        const size_t n = std::min(frames - done, available - std::min(available, frontOffset_));
        addScaled(out + done, data + frontOffset_, n, gain);
        done += n;
        frontOffset_ += n;
        if (frontOffset_ >= available) {
            // The counter is never reset within one pull, so the third empty buffer met ends the
            // loop still enqueued at the front.
            if (available == 0 && ++emptyInARow > 2)
                break;
            queue_->enqueued.pop_front();
            frontOffset_ = 0;
            // The buffer is popped before the callback, so a refill that enqueues it again puts it
            // at the back. The loop condition re-reads queue_, so a callback that disposes the
            // queue ends the loop.
            Queue* q = queue_.get();
            q->callback(q->userData, reinterpret_cast<AudioQueueRef>(q), front);
        }
    }
}

// ---- players ---------------------------------------------------------------

OfflineAudioPlayer::OfflineAudioPlayer(OfflineAudioPlayerFactory* owner, std::unique_ptr<SoundFileDecoder> decoder)
    : owner_(owner)
    , decoder_(std::move(decoder))
{
}

OfflineAudioPlayer::~OfflineAudioPlayer()
{
    // The owning factory must outlive its players; removal here keeps mixInto from touching a
    // destroyed voice.
    owner_->voiceGone(this);
}

bool OfflineAudioPlayer::play()
{
    // A second play() while playing leaves the voice's start frame where it was.
    if (playing_)
        return true;
    playing_ = true;
    owner_->voiceStarted(this);
    return true;
}

void OfflineAudioPlayer::stop()
{
    // The voice leaves the mix at once; the delegate hears nothing.
    playing_ = false;
    owner_->voiceGone(this);
}

OfflineAudioPlayerFactory::OfflineAudioPlayerFactory(int sampleRate)
    : sampleRate_(sampleRate)
{
}

OfflineAudioPlayerFactory::~OfflineAudioPlayerFactory() = default;

std::unique_ptr<AudioPlayer> OfflineAudioPlayerFactory::createPlayer(const Url& url, Error* error)
{
    // The decoder is opened at the factory's rate with one channel; on failure it fills error and
    // no player is made.
    auto decoder = SoundFileDecoder::open(url.path(), sampleRate_, 1, error);
    if (!decoder)
        return nullptr;
    return std::make_unique<OfflineAudioPlayer>(this, std::move(decoder));
}

void OfflineAudioPlayerFactory::voiceStarted(OfflineAudioPlayer* player)
{
    // Outside a mix blockCursor_ is 0; inside an end report it is the frame where the ended voice
    // stopped, so a chained voice starts right after it.
    player->startFrame_ = blockCursor_;
    if (std::find(voices_.begin(), voices_.end(), player) == voices_.end())
        voices_.push_back(player);
}

void OfflineAudioPlayerFactory::voiceGone(OfflineAudioPlayer* player)
{
    voices_.erase(std::remove(voices_.begin(), voices_.end(), player), voices_.end());
}

void OfflineAudioPlayerFactory::mixInto(float* out, size_t frames)
{
    if (scratch_.size() < frames)
        scratch_.resize(frames);
    // A new serial marks every listed voice as not yet mixed into this block.
    ++blockSerial_;
    blockCursor_ = 0;
    for (auto* v : voices_)
        v->startFrame_ = 0;
    // Voices started while an end is reported join at that end's frame; keep
    // mixing until every listed voice has had its share of this block. A chain of
    // files that end at once is cut off after a bound rather than spinning.
    for (int reports = 0; reports < 1000;) {
        // The list is rescanned each pass because delegate calls can add, remove or destroy
        // voices.
        OfflineAudioPlayer* voice = nullptr;
        for (auto* v : voices_)
            if (v->mixedBlock_ != blockSerial_) {
                voice = v;
                break;
            }
        if (!voice)
            break;
        voice->mixedBlock_ = blockSerial_;
        const size_t start = std::min(voice->startFrame_, frames);
        const size_t want = frames - start;
        // Example: frames 256, a voice started at 100 wants 156; if the decoder gives 40,
        // out[100..140) is filled, blockCursor_ becomes 140 and a voice started by the report
        // begins there.
        const size_t got = want ? voice->decoder_->read(scratch_.data(), want) : 0;
        addScaled(out + start, scratch_.data(), got, voice->volume_);
        if (got < want) {
            // The sample ended inside this block: report it at its frame. The
            // report may start the next sample (at blockCursor_) and destroy this one.
            ++reports;
            // The failure state and the delegate are read before the report, which may destroy the
            // voice.
            const bool ok = !voice->decoder_->failed();
            voice->playing_ = false;
            // Removal comes before the report so a voice the delegate starts is listed afresh.
            voiceGone(voice);
            blockCursor_ = start + got;
            if (auto* delegate = voice->delegate_) {
                if (ok)
                    delegate->audioPlayerDidFinishPlaying(voice, true);
                else
                    delegate->audioPlayerDecodeErrorDidOccur(voice, Error{"decode error"});
            }
        }
    }
    // Voices started between blocks begin at the next block's frame 0.
    blockCursor_ = 0;
}
