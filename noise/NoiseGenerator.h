// SPDX-License-Identifier: MIT
#pragma once
// NoiseGenerator makes the application's noise bed: mono 32-bit float samples of
// white, pink (Voss-McCartney) or brown noise at 44100 Hz, written buffer by buffer
// into the two buffers of an output audio queue that it creates, primes, starts and
// disposes itself. Every few seconds at most it switches its colour by itself
// between white and pink.
//
// Ownership: the media manager owns the one instance. The queue and its two buffers
// belong to the audio queue service (platform::services().audioQueue, looked up at
// each start); the generator only holds references to them while the stream lives.
// Threading: everything, including the queue's callbacks, runs on the main thread,
// so nothing here is locked. The random state is one process-wide word shared by
// every instance, as the system only ever has one. The arithmetic of the fills is
// in NoiseFill.h; this class keeps the state they run on, the colour changes and
// the stream.
#include "noise/NoiseFill.h"
#include "platform/AudioQueue.h"

#include <cstdint>

// Hears the generator's colour: a report each time the type takes a new value
// (the random switches between white and pink, setType), from inside the fill
// that first uses it, on the main thread.
class NoiseGeneratorDelegate {
public:
    virtual ~NoiseGeneratorDelegate() = default;
    virtual void noiseTypeChanged(int32_t type) = 0;
};

class NoiseGenerator {
public:
    NoiseGenerator();
    ~NoiseGenerator();
    NoiseGenerator(const NoiseGenerator&) = delete;
    NoiseGenerator& operator=(const NoiseGenerator&) = delete;

    // Resets the pink generator for that many rows (clamped to 0..32), the type to 0
    // and the volume to its default.
    void initRandomEnv(int32_t rows);
    bool isPlaying() const;
    void startAudio();
    void stopAudio();
    // Fills the buffer with the current colour and hands it back to the queue.
    void _processBuffer(platform::AudioQueueBufferRef buffer);
    // Restarts the stream on a new output device (unless the type is silent); always 0.
    int32_t defaultOutputDeviceChanged();
    void setVolume(double volume);
    void setType(int32_t type);
    double volume() const;
    int32_t type() const;
    // Not owned; null for none.
    void setDelegate(NoiseGeneratorDelegate* delegate) { _delegate = delegate; }
    // The colour schedule, for inspection: frames written since the last colour
    // change, and the count they must exceed for the next one.
    uint32_t framesSinceColourChange() const;
    uint32_t nextColourChange() const;

private:
    static void outputCallback(void* userData, platform::AudioQueueRef queue, platform::AudioQueueBufferRef buffer);
    // The synthesis state as the fills take it, and back.
    noise::FillState fillState();
    void keepFillState(const noise::FillState& state);

    platform::AudioQueueRef _queue = nullptr;
    platform::AudioQueueBufferRef _buffer[2] = {nullptr, nullptr};
    int32_t _pinkRows[noise::kMaxPinkRows] = {};
    // Kept in 64 bits: with five rows and the extra value the exact sum exceeds the
    // 32-bit range, and a wrapped sum would be heard as loud clicks.
    int64_t _pinkRunningSum = 0;
    int32_t _pinkIndex = 0;
    int32_t _pinkIndexMask = 0;
    float _pinkScalar = 0.0f;
    int32_t _type = 0;
    double _volume = 0.33;
    bool _isPlaying = false;
    uint32_t samplesCounter = 0;
    uint32_t nextNoiseTypeChange = 0;

    // Carried from one fill to the next: restarting it at every buffer would put a
    // step at each buffer boundary, heard as a buzz at the buffer rate.
    double _brownAccumulator = 0.0;
    // True only between a successful queue creation and its disposal, so a stop after a
    // failed start never disposes a queue that does not exist (or no longer does).
    bool _queueAlive = false;
    platform::AudioQueueService* _audio = nullptr;
    NoiseGeneratorDelegate* _delegate = nullptr;

    inline static uint32_t noiseRandomState = 0;
};
