// SPDX-License-Identifier: MIT
#include "echo/AlignmentFinder.h"

#include <algorithm>
#include <cmath>

namespace echo {

namespace {

double energy(const float* x, size_t n)
{
    double e = 0;
    for (size_t i = 0; i < n; ++i)
        e += double(x[i]) * x[i];
    return e / double(std::max<size_t>(n, 1));
}

} // namespace

AlignmentFinder::AlignmentFinder(const AlignmentFinderSettings& settings)
    : s_(settings), window_(size_t(std::lround(settings.windowSeconds * settings.sampleRate))),
      maxDelay_(size_t(std::lround(settings.maxDelaySeconds * settings.sampleRate))),
      finder_(window_, 2 * maxDelay_ + 1),
      // Enough of the played sound for a stretch whose delay drifted a few seconds.
      played_(window_ + 2 * maxDelay_ + size_t(20 * settings.sampleRate)), micWindow_(window_),
      refWindow_(window_ + 2 * maxDelay_ + 1)
{
}

void AlignmentFinder::pushReference(const float* mono, size_t count)
{
    played_.push(mono, count, refEnd_);
    refEnd_ += int64_t(count);
    tryPending();
}

void AlignmentFinder::pushMicrophone(const float* mono, size_t count)
{
    const auto every = int64_t(std::llround(s_.everySeconds * s_.sampleRate));
    while (count > 0) {
        if (pending_) {
            // The previous stretch still waits for its played sound: hold this one back.
            micPos_ += int64_t(count);
            return;
        }
        if (micPos_ < nextStart_) {
            const auto skip = size_t(std::min<int64_t>(int64_t(count), nextStart_ - micPos_));
            micPos_ += int64_t(skip);
            mono += skip;
            count -= skip;
            continue;
        }
        if (micFill_ == 0)
            nextStart_ = micPos_; // the stretch starts here (later than planned after a wait)
        const size_t n = std::min(count, window_ - micFill_);
        std::copy(mono, mono + n, micWindow_.begin() + long(micFill_));
        micFill_ += n;
        micPos_ += int64_t(n);
        mono += n;
        count -= n;
        if (micFill_ == window_) {
            pending_ = true;
            pendingStart_ = nextStart_;
            micFill_ = 0;
            nextStart_ += std::max<int64_t>(every, int64_t(window_));
            tryPending();
        }
    }
}

double AlignmentFinder::predictedDelay(double t) const
{
    if (!line_)
        return 0.0;
    return line_->delaySeconds + t * line_->driftPpm * 1e-6;
}

void AlignmentFinder::tryPending()
{
    if (!pending_)
        return;
    // The stretch's delay is its middle's: a drift moves it along the stretch.
    const double t = (double(pendingStart_) + 0.5 * double(window_)) / s_.sampleRate;
    const auto center = int64_t(std::llround(predictedDelay(t) * s_.sampleRate));
    // Reference samples [start - center - maxDelay, start + window - center + maxDelay].
    const int64_t from = pendingStart_ - center - int64_t(maxDelay_);
    const int64_t to = from + int64_t(refWindow_.size());
    // The read at the drift reaches a little further either way, by the kernel's half width too.
    const double drift = line_ ? line_->driftPpm * 1e-6 : 0.0;
    const double middle = double(maxDelay_) + 0.5 * double(window_);
    const auto margin = int64_t(std::ceil(std::abs(drift) * middle)) + ReferenceLine::kHalfTaps + 1;
    if (refEnd_ < to + margin)
        return; // not played that far yet
    pending_ = false;
    const auto held = int64_t(played_.capacity());
    if (to - from + 2 * margin > held || from - margin < refEnd_ - held)
        return; // too far back: the stretch is left out
    // The played sound at the microphone's clock, around the stretch's middle.
    played_.read(double(from) + middle * drift, 1.0 - drift, refWindow_.data(), refWindow_.size());
    // A silent stretch on either side matches nothing.
    if (energy(micWindow_.data(), window_) < 1e-10 || energy(refWindow_.data(), refWindow_.size()) < 1e-10)
        return;
    const DelayMatch m = finder_.find(micWindow_.data(), refWindow_.data(), double(center + int64_t(maxDelay_)));
    if (!m.found || m.strength < s_.minStrength)
        return;
    points_.push_back({t, m.delay / s_.sampleRate});
    line_ = fit();
}

std::optional<Alignment> AlignmentFinder::result() const
{
    return line_;
}

std::optional<Alignment> AlignmentFinder::fit() const
{
    if (points_.empty())
        return std::nullopt;
    const double tolerance = 1.5 / s_.sampleRate + 0.0002;
    const size_t n = points_.size();
    // Candidate lines: each point flat, and pairs of points (all, or a fixed
    // spread of them for a long night).
    auto inliers = [&](double t0, double d0, double slope) {
        size_t count = 0;
        for (const Point& p : points_)
            if (std::abs(d0 + slope * (p.t - t0) - p.delay) <= tolerance)
                ++count;
        return count;
    };
    double bestT = points_[0].t, bestD = points_[0].delay, bestSlope = 0;
    size_t bestCount = 0;
    for (const Point& p : points_) {
        const size_t c = inliers(p.t, p.delay, 0.0);
        if (c > bestCount) {
            bestCount = c;
            bestT = p.t;
            bestD = p.delay;
            bestSlope = 0;
        }
    }
    uint32_t seed = 12345;
    const size_t pairs = n <= 60 ? n * (n - 1) / 2 : 2000;
    for (size_t k = 0; k < pairs; ++k) {
        size_t i, j;
        if (n <= 60) {
            // k-th pair in order
            size_t rem = k;
            i = 0;
            while (rem >= n - 1 - i) {
                rem -= n - 1 - i;
                ++i;
            }
            j = i + 1 + rem;
        } else {
            seed = seed * 1664525u + 1013904223u;
            i = seed % n;
            seed = seed * 1664525u + 1013904223u;
            j = seed % n;
            if (i == j)
                continue;
        }
        const Point& a = points_[i];
        const Point& b = points_[j];
        if (std::abs(b.t - a.t) < 1.0)
            continue;
        const double slope = (b.delay - a.delay) / (b.t - a.t);
        if (std::abs(slope) > 1000e-6)
            continue;
        const size_t c = inliers(a.t, a.delay, slope);
        if (c > bestCount) {
            bestCount = c;
            bestT = a.t;
            bestD = a.delay;
            bestSlope = slope;
        }
    }
    // Least squares over the points on the best line.
    double st = 0, sd = 0, stt = 0, std_ = 0;
    size_t m = 0;
    for (const Point& p : points_) {
        if (std::abs(bestD + bestSlope * (p.t - bestT) - p.delay) > tolerance)
            continue;
        st += p.t;
        sd += p.delay;
        stt += p.t * p.t;
        std_ += p.t * p.delay;
        ++m;
    }
    Alignment a;
    const double den = double(m) * stt - st * st;
    if (m >= 2 && den > 1e-9) {
        const double slope = (double(m) * std_ - st * sd) / den;
        a.driftPpm = slope * 1e6;
        a.delaySeconds = (sd - slope * st) / double(m);
    } else {
        a.delaySeconds = bestD - bestSlope * bestT;
        a.driftPpm = bestSlope * 1e6;
    }
    return a;
}

} // namespace echo
