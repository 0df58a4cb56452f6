// SPDX-License-Identifier: MIT
#include "noise/NoiseGenerator.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Services.h"

using namespace platform;

namespace {

// Four bytes per mono float frame, so 16384 bytes is 4096 frames, which is about 93 ms at 44100
// Hz.
constexpr uint32_t kBufferBytes = 16384; // 4096 frames, about 93 ms
constexpr double kDefaultVolume = 0.33;
constexpr int32_t kRows = 5;

} // namespace

NoiseGenerator::NoiseGenerator()
{
    initRandomEnv(kRows);
    samplesCounter = 0;
    // noiseRandomState is static, so constructing any generator reseeds the one word that every
    // instance shares.
    noiseRandomState = platform::arc4random() << 3;
    // The first colour change comes after more than 8192 + (0..131071) frames, that is between
    // 8192 and 139263, or about 0.19 to 3.16 s at 44100 Hz.
    nextNoiseTypeChange = 8192 + (platform::arc4random() & 0x1FFFF);
}

NoiseGenerator::~NoiseGenerator()
{
    stopAudio();
}

void NoiseGenerator::initRandomEnv(int32_t rows)
{
    noise::FillState state = fillState();
    noise::resetPink(state, rows);
    keepFillState(state);
    // Type 0 is silent: _processBuffer's default branch writes zero frames.
    _type = 0;
    _volume = kDefaultVolume;
}

noise::FillState NoiseGenerator::fillState()
{
    noise::FillState state;
    state.random = noiseRandomState;
    state.pinkRows = _pinkRows;
    state.pinkRunningSum = _pinkRunningSum;
    state.pinkIndex = _pinkIndex;
    state.pinkIndexMask = _pinkIndexMask;
    state.pinkScalar = _pinkScalar;
    state.brownAccumulator = _brownAccumulator;
    return state;
}

void NoiseGenerator::keepFillState(const noise::FillState& state)
{
    noiseRandomState = state.random;
    _pinkRunningSum = state.pinkRunningSum;
    _pinkIndex = state.pinkIndex;
    _pinkIndexMask = state.pinkIndexMask;
    _pinkScalar = state.pinkScalar;
    _brownAccumulator = state.brownAccumulator;
}

bool NoiseGenerator::isPlaying() const
{
    return _isPlaying;
}

void NoiseGenerator::outputCallback(void* userData, AudioQueueRef, AudioQueueBufferRef buffer)
{
    // userData is the generator given to newOutput in startAudio; each played buffer is refilled
    // and enqueued again.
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

    // Set before the queue exists, so after a failed start isPlaying() stays true and startAudio
    // returns at once until stopAudio runs.
    _isPlaying = true;
    _audio = services().audioQueue;

    OSStatus status = _audio ? _audio->newOutput(format, &NoiseGenerator::outputCallback, this, &_queue) : -1;
    if (status != 0) {
        NSLog("AudioQueueNewOutput returned %d", status);
        return;
    }
    // Must come before priming: _processBuffer enqueues a buffer only while _queueAlive is true.
    _queueAlive = true;

    for (auto& buffer : _buffer) {
        status = _audio->allocateBuffer(_queue, kBufferBytes, &buffer);
        if (status != 0) {
            NSLog("AudioQueueAllocateBuffer returned %d", status);
            return;
        }
        _processBuffer(buffer);
    }

    // Starts only after both buffers hold audio and are enqueued.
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

void NoiseGenerator::_processBuffer(AudioQueueBufferRef buffer)
{
    // With the default volume of 0.33, the gain is about 0.109.
    const float gain = static_cast<float>(_volume * 0.33);
    uint32_t frames = buffer->mAudioDataBytesCapacity / 4;

    // Frames are counted by buffer capacity, even while silent, so a type-0 generator still
    // switches to 1 or 2 (white or pink). It never switches to brown. The delegate hears only an
    // actual change.
    if (samplesCounter > nextNoiseTypeChange) {
        samplesCounter = 0;
        nextNoiseTypeChange = 8192 + (platform::arc4random() & 0x1FFFF);
        const int32_t old = _type;
        _type = static_cast<int32_t>(1 + (platform::arc4random() & 1));
        HXLog("type: %d, next in %ld", _type, nextNoiseTypeChange);
        if (_type != old && _delegate)
            _delegate->noiseTypeChanged(_type);
    }
    samplesCounter += frames;

    float* const out = static_cast<float*>(buffer->mAudioData);
    // A buffer with no room or no data is still enqueued, with zero bytes.
    if (frames == 0 || out == nullptr) {
        frames = 0;
    } else {
        noise::FillState state = fillState();
        switch (_type) {
        case 1: noise::fillWhite(state, out, frames, gain); break;
        case 2: noise::fillPink(state, out, frames, gain); break;
        case 3: noise::fillBrown(state, out, frames, gain); break;
        default: frames = 0; break;
        }
        // The random, pink and brown state carries into the next buffer so the sound runs on
        // without a seam.
        keepFillState(state);
    }
    buffer->mAudioDataByteSize = frames * 4;

    // A buffer filled outside a live stream has no queue to go back to.
    if (_queueAlive && _audio)
        _audio->enqueueBuffer(_queue, buffer);
}

int32_t NoiseGenerator::defaultOutputDeviceChanged()
{
    // stopAudio disposes the queue; startAudio builds a new one from the service as it is now.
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
    // A repeated value changes nothing and tells no one.
    if (type == _type)
        return;
    const int32_t old = _type;
    _type = type;
    // The delegate is told before the stream changes, even while stopped.
    if (_delegate)
        _delegate->noiseTypeChanged(type);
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

uint32_t NoiseGenerator::framesSinceColourChange() const
{
    // This is capacity frames since the last switch, not frames actually written.
    return samplesCounter;
}

uint32_t NoiseGenerator::nextColourChange() const
{
    return nextNoiseTypeChange;
}
