// SPDX-License-Identifier: MIT
#pragma once
// Room: a bedroom as the microphone hears our own sound in it, made in code
// for the echo tests and benchmarks. The played sound goes through a small
// speaker (a bass cut and, when asked, soft clipping), arrives after a delay
// with a few early reflections and an exponentially decaying tail, at a gain;
// the microphone samples it on a clock `driftPpm` faster than the output's, and
// hears the room's own floor (quiet pink-ish noise) besides. Deterministic for
// a seed. Mono at any rate.
#include <cstdint>
#include <string>
#include <vector>

namespace room {

struct RoomSettings {
    std::string name;
    int rate = 16000;
    double delaySeconds = 0.028;  // speaker to microphone, with the devices' latencies
    double gainDb = -10.0;        // direct sound at the microphone against the played level
    double tailSeconds = 0.35;    // the tail falls 60 dB in this time
    double tailDb = -12.0;        // the tail's start against the direct sound
    bool softClip = false;        // a small speaker pushed past its linear range
    double clipDrive = 4.0;       // how hard: the speaker plays tanh(drive x) / drive
    double driftPpm = 0.0;        // the microphone's clock against the output's
    double floorDb = -70.0;       // the room's own noise, RMS in dBFS
    uint32_t seed = 7;
};

class Room {
public:
    explicit Room(const RoomSettings& settings);
    const RoomSettings& settings() const { return s_; }
    // What the microphone hears of `played` (same rate), as many samples.
    std::vector<float> echoOf(const std::vector<float>& played) const;
    // What the microphone hears of `played`: its echo and the room's floor.
    std::vector<float> heard(const std::vector<float>& played) const;
    // The room's floor for that many samples.
    std::vector<float> floor(size_t samples) const;
    // The impulse response from the speaker's output to the microphone.
    const std::vector<float>& impulseResponse() const { return ir_; }

private:
    RoomSettings s_;
    std::vector<float> ir_;
};

// x (at fromRate) read at toRate through the canceller's own reference line:
// frames samples, or as many as x lasts.
std::vector<float> resampled(const std::vector<float>& x, int fromRate, int toRate, size_t frames = 0);
// Mono samples as 16-bit stereo frames, both channels alike, as a microphone hands them over.
std::vector<int16_t> stereo16(const std::vector<float>& mono);

// Full-length convolution of x with h, cut to x's length (by FFT, overlap-add).
std::vector<float> convolve(const std::vector<float>& x, const std::vector<float>& h);

} // namespace room
