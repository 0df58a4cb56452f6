// SPDX-License-Identifier: MIT
#include "recorder/LevelEnvelope.h"

#include <algorithm>

// Zero columns is raised to one so the buffer is never empty. data_ holds twice the column count,
// filling up to 2n before any merge.
LevelEnvelope::LevelEnvelope(size_t columns) : columns_(std::max<size_t>(1, columns))
{
    data_.resize(2 * columns_);
}

void LevelEnvelope::add(float value)
{
    ++count_;
    // A new pending column starts from this value rather than the struct's zero max, so input that
    // is all negative dBFS keeps its true loudest value.
    if (pendingCount_ == 0)
        pending_ = Column {value, 0.0, 0};
    pending_.max = std::max(pending_.max, value);
    pending_.sum += value;
    ++pending_.n;
    if (++pendingCount_ < span_)
        return;
    data_[filled_++] = pending_;
    pendingCount_ = 0;
    // Merging happens only once all 2n slots hold whole columns. With 2 columns, four single
    // values become two columns of two, filled_ drops to 2 and span_ becomes 2.
    if (filled_ < data_.size())
        return;
    // Full: every two neighbours become one, and a column now covers twice as much.
    for (size_t i = 0; i < columns_; ++i) {
        const Column& a = data_[2 * i];
        const Column& b = data_[2 * i + 1];
        data_[i] = Column {std::max(a.max, b.max), a.sum + b.sum, a.n + b.n};
    }
    filled_ = columns_;
    span_ *= 2;
}

float LevelEnvelope::maxAt(size_t column) const
{
    return column < filled_ ? data_[column].max : pending_.max;
}

float LevelEnvelope::meanAt(size_t column) const
{
    const Column& c = column < filled_ ? data_[column] : pending_;
    return c.n > 0 ? float(c.sum / double(c.n)) : 0.0f;
}

std::vector<float> LevelEnvelope::maxima(size_t width) const
{
    std::vector<float> out;
    const size_t n = size();
    if (n == 0 || width == 0)
        return out;
    out.resize(width);
    for (size_t x = 0; x < width; ++x) {
        // The values this pixel covers, and the columns that hold them (at least one).
        const int64_t first = int64_t(x) * count_ / int64_t(width);
        const int64_t last = int64_t(x + 1) * count_ / int64_t(width);
        // With count_ 10, width 4 and span_ 2, pixel 1 covers values 2 to 5, giving a = 1 and b =
        // ceil(5/2) = 3 (columns 1 and 2). b is kept at least a + 1, so each pixel reads one
        // column or more.
        const auto a = std::min(n - 1, size_t(first / span_));
        const auto b = std::min(n, std::max(a + 1, size_t((last + span_ - 1) / span_)));
        float m = maxAt(a);
        for (size_t c = a + 1; c < b; ++c)
            m = std::max(m, maxAt(c));
        out[x] = m;
    }
    return out;
}
