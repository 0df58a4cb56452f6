// SPDX-License-Identifier: MIT
#pragma once
// What one night of listening leaves besides its takes: the level the
// microphone heard and the detector's floor, one point a second, and where each
// take lies in the night. The NIGHT view draws it; the night listener and
// `noisebed detect --night` make it (NightDataWriter), NightDataReader reads
// it back. Values are kept as the file holds them (tenths of a decibel,
// milliseconds), so what is read is exactly what was written. Plain data.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct NightPoint {
    uint32_t second = 0;  // from the night's start
    int16_t level = 0;    // the loudest measured level of that second, tenths of dBFS
    int16_t floor = 0;    // the detector's floor then, tenths of dBFS
    bool operator==(const NightPoint&) const = default;
};

struct NightTake {
    uint32_t startMs = 0;  // from the night's start
    uint32_t lengthMs = 0;
    int16_t peak = 0;      // tenths of dBFS
    std::string name;      // the take's bare file name in the recording store
    bool operator==(const NightTake&) const = default;
};

struct NightData {
    // Levels are kept between these, in tenths of dBFS.
    static constexpr int16_t kQuietest = -1000;
    static constexpr int16_t kLoudest = 100;
    // The longest take name kept.
    static constexpr size_t kMaxName = 240;

    int64_t startMs = 0;       // the night's start, milliseconds since the epoch (UTC)
    int32_t utcOffsetSeconds = 0; // the local time's offset then, for the clock axis
    std::vector<NightPoint> points; // seconds strictly rising; gaps where nothing was heard
    std::vector<NightTake> takes;   // in the order they were taken
    bool operator==(const NightData&) const = default;

    // Seconds from the start to the last point or the end of the last take, whichever is later.
    double seconds() const
    {
        double end = points.empty() ? 0.0 : double(points.back().second) + 1.0;
        for (const NightTake& t : takes)
            end = std::max(end, (double(t.startMs) + double(t.lengthMs)) / 1000.0);
        return end;
    }
    static float decibels(int16_t tenths) { return float(tenths) / 10.0f; }
    // A level in dBFS as kept: rounded to a tenth, clamped to kQuietest..kLoudest.
    static int16_t tenths(double db)
    {
        if (!(db == db))
            return kQuietest;
        const double t = std::clamp(db * 10.0, double(kQuietest), double(kLoudest));
        return int16_t(std::lround(t));
    }
};
