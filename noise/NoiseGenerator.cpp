#include "noise/NoiseGenerator.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Services.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace platform;

namespace {

constexpr uint32_t kLcgMultiplier = 196314165u;
constexpr uint32_t kLcgIncrement = 907633515u;

constexpr uint32_t kBufferBytes = 16384; // 4096 frames, about 93 ms
constexpr double kDefaultVolume = 0.33;
constexpr float kTwoToMinus31 = 4.656612873077393e-10f; // 2^-31, exact

// The LCG advanced by `lanes` steps at once: state(i + lanes) = a * state(i) + c.
// Producing a block of states as `lanes` independent chains lets the compiler run
// them side by side in vector registers instead of waiting on one multiply-add chain.
constexpr uint32_t kLanes = 8;
struct Jump {
    uint32_t a, c;
};
constexpr Jump jumpAhead(uint32_t steps)
{
    uint32_t a = 1, c = 0;
    for (uint32_t i = 0; i < steps; ++i) {
        a *= kLcgMultiplier;
        c = c * kLcgMultiplier + kLcgIncrement;
    }
    return {a, c};
}
constexpr Jump kJump = jumpAhead(kLanes);

inline uint32_t lcgNext(uint32_t s)
{
    return s * kLcgMultiplier + kLcgIncrement;
}

// Writes the kBlock states that follow s into out (out[0] is one step after s).
constexpr uint32_t kBlock = 256;
inline void lcgBlock(uint32_t s, uint32_t* __restrict out)
{
    for (uint32_t i = 0; i < kLanes; ++i)
        out[i] = s = lcgNext(s);
    for (uint32_t i = kLanes; i < kBlock; ++i)
        out[i] = out[i - kLanes] * kJump.a + kJump.c;
}

// The two's complement reading of a state, as every generator below uses it.
inline int32_t asSigned(uint32_t s)
{
    return static_cast<int32_t>(s);
}

} // namespace

NoiseGenerator::NoiseGenerator()
{
    initRandomEnv(5);
    samplesCounter = 0;
    noiseRandomState = platform::arc4random() << 3;
    nextNoiseTypeChange = 8192 + (platform::arc4random() & 0x1FFFF);
}

NoiseGenerator::~NoiseGenerator()
{
    stopAudio();
}

void NoiseGenerator::initRandomEnv(int32_t rows)
{
    // The rows array holds 32 entries; a larger count would write past it.
    const int32_t n = std::clamp<int32_t>(rows, 0, 32);
    _pinkIndex = 0;
    _pinkIndexMask = static_cast<int32_t>(n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u);
    _type = 0;
    _volume = kDefaultVolume;
    // The divisor is (n + 1) * 2^29 taken modulo 2^32 (for 5 rows: -2^30, so the pink
    // value comes out with its sign turned over, which noise does not mind). Where the
    // wrap gives 0 (7, 15, 23 and 31 rows) the unwrapped divisor is used instead of
    // dividing by zero.
    const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(n + 1) << 29);
    const float divisor = wrapped != 0 ? static_cast<float>(wrapped) : static_cast<float>(n + 1) * 536870912.0f;
    _pinkScalar = 1.0f / divisor;
    for (int32_t i = 0; i < n; ++i)
        _pinkRows[i] = 0;
    _pinkRunningSum = 0;
}

bool NoiseGenerator::isPlaying() const
{
    return _isPlaying;
}

void NoiseGenerator::outputCallback(void* userData, AudioQueueRef, AudioQueueBufferRef buffer)
{
    static_cast<NoiseGenerator*>(userData)->_processBuffer(buffer);
}

void NoiseGenerator::startAudio()
{
    if (_isPlaying)
        return;

    AudioStreamBasicDescription format;
    format.mSampleRate = 44100.0;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = 1;
    format.mBitsPerChannel = 32;

    _isPlaying = true;
    _audio = services().audioQueue;

    OSStatus status = _audio ? _audio->newOutput(format, &NoiseGenerator::outputCallback, this, &_queue) : -1;
    if (status != 0) {
        NSLog("AudioQueueNewOutput returned %d", status);
        return;
    }
    _queueAlive = true;

    for (auto& buffer : _buffer) {
        status = _audio->allocateBuffer(_queue, kBufferBytes, &buffer);
        if (status != 0) {
            NSLog("AudioQueueAllocateBuffer returned %d", status);
            return;
        }
        _processBuffer(buffer);
    }

    status = _audio->start(_queue);
    if (status != 0)
        NSLog("AudioQueueStart returned %d", status);
}

void NoiseGenerator::stopAudio()
{
    if (!_isPlaying)
        return;
    if (_queueAlive && _audio)
        _audio->dispose(_queue, true);
    _queueAlive = false;
    _isPlaying = false;
}

void NoiseGenerator::fillWhite(float* out, uint32_t frames, float gain)
{
    uint32_t state = noiseRandomState;
    alignas(32) uint32_t states[kBlock];
    uint32_t done = 0;
    while (done < frames) {
        lcgBlock(state, states);
        const uint32_t n = std::min(kBlock, frames - done);
        for (uint32_t i = 0; i < n; ++i)
            out[done + i] = gain * (static_cast<float>(asSigned(states[i])) * kTwoToMinus31);
        state = states[n - 1];
        done += n;
    }
    noiseRandomState = state;
}

namespace {

// The pink samples of one block of states; returns how many states it consumed.
// Row 0 (every odd index) lives in a register, the other rows in memory. With a
// scale that is a power of two, gain x (scale x sum) is exactly (gain x scale) x
// sum, which saves a multiply per sample without changing a bit of the result.
template <bool kOneMultiply>
uint32_t pinkBlock(const uint32_t* __restrict states, float* __restrict out, uint32_t n, uint32_t mask,
                   uint32_t& index, int64_t& runningSum, int32_t* __restrict rows, float gain, float scalar)
{
    const float factor = gain * scalar;
    uint32_t used = 0;
    uint32_t idx = index;
    int64_t rowSum = runningSum;
    int32_t row0 = rows[0];
    for (uint32_t i = 0; i < n; ++i) {
        idx = (idx + 1) & mask;
        if (idx & 1u) {
            const int32_t r = asSigned(states[used++]) >> 2;
            rowSum += static_cast<int64_t>(r) - row0;
            row0 = r;
        } else if (idx != 0) {
            const int k = std::countr_zero(idx);
            const int32_t r = asSigned(states[used++]) >> 2;
            rowSum += static_cast<int64_t>(r) - rows[k];
            rows[k] = r;
        }
        const float sum = static_cast<float>(rowSum + (asSigned(states[used++]) >> 2));
        out[i] = kOneMultiply ? factor * sum : gain * (scalar * sum);
    }
    rows[0] = row0;
    index = idx;
    runningSum = rowSum;
    return used;
}

bool scaleIsExact(float gain, float scalar)
{
    int exponent = 0;
    if (!std::isfinite(scalar) || std::frexp(scalar, &exponent) != (scalar < 0 ? -0.5f : 0.5f))
        return false;
    const float factor = gain * scalar;
    return std::isnormal(factor) && factor / scalar == gain;
}

} // namespace

void NoiseGenerator::fillPink(float* out, uint32_t frames, float gain)
{
    // States are made a block ahead and consumed one or two per sample (a row draw
    // unless the index comes back to 0, then the extra value); the process-wide state
    // ends on the last one consumed, so the sequence is the same as drawing one by one.
    uint32_t state = noiseRandomState;
    const uint32_t mask = static_cast<uint32_t>(_pinkIndexMask);
    uint32_t index = static_cast<uint32_t>(_pinkIndex);
    int64_t runningSum = _pinkRunningSum;
    const bool oneMultiply = scaleIsExact(gain, _pinkScalar);

    alignas(32) uint32_t states[kBlock];
    uint32_t done = 0;
    while (done < frames) {
        lcgBlock(state, states);
        // Two draws at most per sample.
        const uint32_t n = std::min(kBlock / 2, frames - done);
        const uint32_t used =
            oneMultiply ? pinkBlock<true>(states, out + done, n, mask, index, runningSum, _pinkRows, gain, _pinkScalar)
                        : pinkBlock<false>(states, out + done, n, mask, index, runningSum, _pinkRows, gain, _pinkScalar);
        state = states[used - 1];
        done += n;
    }

    noiseRandomState = state;
    _pinkIndex = static_cast<int32_t>(index);
    _pinkRunningSum = runningSum;
}

void NoiseGenerator::fillBrown(float* out, uint32_t frames, float gain)
{
    uint32_t state = noiseRandomState;
    double acc = _brownAccumulator;
    const double g = gain;
    for (uint32_t i = 0; i < frames; ++i) {
        state = lcgNext(state);
        const double w = static_cast<double>(asSigned(state)) * 4.656612873077393e-10;
        acc = acc + w;
        acc = acc + acc * -0.03125;
        out[i] = static_cast<float>(g * (static_cast<double>(static_cast<float>(acc)) * 0.0625));
    }
    _brownAccumulator = acc;
    noiseRandomState = state;
}

void NoiseGenerator::_processBuffer(AudioQueueBufferRef buffer)
{
    const float gain = static_cast<float>(_volume * 0.33);
    uint32_t frames = buffer->mAudioDataBytesCapacity / 4;

    if (samplesCounter > nextNoiseTypeChange) {
        samplesCounter = 0;
        nextNoiseTypeChange = 8192 + (platform::arc4random() & 0x1FFFF);
        _type = static_cast<int32_t>(1 + (platform::arc4random() & 1));
        HXLog("type: %d, next in %ld", _type, nextNoiseTypeChange);
    }
    samplesCounter += frames;

    float* const out = static_cast<float*>(buffer->mAudioData);
    if (frames == 0 || out == nullptr) {
        frames = 0;
    } else {
        switch (_type) {
        case 1: fillWhite(out, frames, gain); break;
        case 2: fillPink(out, frames, gain); break;
        case 3: fillBrown(out, frames, gain); break;
        default: frames = 0; break;
        }
    }
    buffer->mAudioDataByteSize = frames * 4;

    // A buffer filled outside a live stream has no queue to go back to.
    if (_queueAlive && _audio)
        _audio->enqueueBuffer(_queue, buffer);
}

int32_t NoiseGenerator::defaultOutputDeviceChanged()
{
    stopAudio();
    if (_type != 0)
        startAudio();
    return 0;
}

void NoiseGenerator::setVolume(double volume)
{
    _volume = volume;
}

void NoiseGenerator::setType(int32_t type)
{
    if (type == _type)
        return;
    const int32_t old = _type;
    _type = type;
    if (!_isPlaying)
        return;
    if (type == 0)
        stopAudio();
    if (old == 0)
        startAudio();
}

double NoiseGenerator::volume() const
{
    return _volume;
}

int32_t NoiseGenerator::type() const
{
    return _type;
}
