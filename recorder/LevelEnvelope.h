// SPDX-License-Identifier: MIT
#pragma once
// The outline of a level over time, for pictures: a take's strip in the records
// list, the night's timeline of `noisebed detect`. Values (a level in dBFS per
// measured window) go in one at a time; they are gathered into between n and
// 2n columns, each holding the loudest and the mean of the values it covers.
// When 2n columns are full, neighbours merge and each column covers twice as
// many values, so memory stays fixed however long the input runs and the length
// need not be known in advance. Plain C++; not thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

class LevelEnvelope {
public:
    explicit LevelEnvelope(size_t columns);

    void add(float value);

    // Columns so far; the last one may cover fewer values than valuesPerColumn().
    size_t size() const { return filled_ + (pendingCount_ > 0 ? 1 : 0); }
    float maxAt(size_t column) const;
    float meanAt(size_t column) const;
    int64_t valuesPerColumn() const { return span_; }
    int64_t count() const { return count_; }

    // The envelope resampled to exactly width columns (maximum of what each covers),
    // the whole input spread across them. Empty when nothing was added.
    std::vector<float> maxima(size_t width) const;

private:
    struct Column {
        float max = 0;
        double sum = 0;
        int64_t n = 0;
    };
    size_t columns_;
    std::vector<Column> data_;
    size_t filled_ = 0;
    Column pending_;
    int64_t pendingCount_ = 0;
    int64_t span_ = 1;
    int64_t count_ = 0;
};
