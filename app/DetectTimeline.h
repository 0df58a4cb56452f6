// SPDX-License-Identifier: MIT
#pragma once
// The picture of a night for `noisebed detect --timeline FILE.png`: the input's
// level over time (loudest and typical level of each stretch), the detector's
// floor, every take as a marked band, and a clock axis from the input's start.
// Memory stays fixed however long the night: the levels are gathered in a
// LevelEnvelope, the takes are a short list. Needs a QGuiApplication for text.
#include "recorder/LevelEnvelope.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

class DetectTimeline {
public:
    DetectTimeline(int width, int height);

    // One measured window: its level and the floor at that moment, in dBFS.
    void addLevel(float levelDb, float floorDb);
    // A take, in seconds from the input's start.
    void addTake(double startSeconds, double lengthSeconds);
    // Draws the picture for an input that began at start and lasted seconds;
    // false when the file cannot be written.
    bool save(const QString& path, const QDateTime& start, double seconds) const;

private:
    int width_;
    int height_;
    LevelEnvelope levels_;
    LevelEnvelope floor_;
    struct Span {
        double start;
        double length;
    };
    std::vector<Span> takes_;
};
