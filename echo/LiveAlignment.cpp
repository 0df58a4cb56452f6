// SPDX-License-Identifier: MIT
#include "echo/LiveAlignment.h"

#include "echo/KaiserSinc.h"

#include <algorithm>
#include <cmath>

namespace echo {

namespace {

bool silent(const float* x, size_t n)
{
    double e = 0;
    for (size_t i = 0; i < n; ++i)
        e += double(x[i]) * x[i];
    return e < 1e-10 * double(std::max<size_t>(n, 1));
}

constexpr int kHalfTaps = 6;        // the low-pass's reach either side, in periods of the slower rate
constexpr int kKernelResolution = 32; // kernel points per played frame

} // namespace

LiveAlignment::LiveAlignment(const LiveAlignmentSettings& settings)
    : s_(settings), window_(size_t(std::lround(settings.windowSeconds * settings.sampleRate))),
      reach_(size_t(std::lround(settings.searchSeconds * settings.sampleRate))),
      finder_(window_, 2 * reach_ + 1), step_(double(settings.referenceRate) / settings.sampleRate),
      scale_(std::max(step_, 1.0)), kernelReach_(kHalfTaps * scale_),
      // The stretch, the search either way, and a few seconds for a microphone that lags.
      played_(size_t(std::ceil((settings.windowSeconds + 2 * settings.searchSeconds + 3.0) * settings.sampleRate))),
      micWindow_(window_), refWindow_(window_ + 2 * reach_ + 1)
{
    // The played frames kept: the low-pass's reach and the largest block the owner hands over, twice.
    size_t size = 1;
    while (size < size_t(4 * kernelReach_) + 2 * 16384)
        size *= 2;
    input_.assign(size, 0.0f);
    // A Kaiser-windowed sinc (beta 6) cutting at the slower rate's Nyquist frequency.
    const auto points = size_t(std::ceil(kernelReach_ * kKernelResolution)) + 2;
    kernel_.resize(points);
    for (size_t i = 0; i < points; ++i) {
        const double d = double(i) / kKernelResolution; // played frames from the centre
        kernel_[i] = float(kaiserSinc(d / scale_, kHalfTaps, 6.0) / scale_);
    }
}

void LiveAlignment::pushReference(const float* mono, size_t count, int64_t position)
{
    const auto size = int64_t(input_.size());
    const auto mask = size - 1;
    if (position < inputEnd_) {
        // Frames already held are kept as they were.
        const int64_t skip = inputEnd_ - position;
        if (skip >= int64_t(count))
            return;
        mono += skip;
        count -= size_t(skip);
        position = inputEnd_;
    }
    // Silence over a gap (at most the whole ring).
    for (int64_t p = std::max(inputEnd_, position - size); p < position; ++p)
        input_[size_t(p & mask)] = 0.0f;
    inputEnd_ = position;
    while (count > 0) {
        // No more at a time than the ring holds beside what the low-pass still reads.
        const size_t n = std::min<size_t>(count, size_t(size / 2));
        for (size_t i = 0; i < n; ++i)
            input_[size_t((inputEnd_ + int64_t(i)) & mask)] = mono[i];
        inputEnd_ += int64_t(n);
        mono += n;
        count -= n;
        decimate();
    }
    if (pending_)
        search();
}

void LiveAlignment::decimate()
{
    const auto size = int64_t(input_.size());
    const auto mask = size - 1;
    const auto cap = int64_t(played_.size());
    for (;;) {
        const double centre = double(playedEnd_) * step_;
        const auto last = int64_t(std::floor(centre + kernelReach_));
        if (last >= inputEnd_)
            return; // not played that far yet
        auto first = int64_t(std::ceil(centre - kernelReach_));
        if (first < inputEnd_ - size) {
            // Out of the ring (a gap, or the first block far into the stream): silence, up to where it reaches again.
            const auto reached = int64_t(std::ceil((double(inputEnd_ - size) + kernelReach_) / step_));
            for (int64_t n = std::max(playedEnd_, reached - cap); n < reached; ++n)
                played_[size_t(n % cap)] = 0.0f;
            playedEnd_ = std::max(playedEnd_ + 1, reached);
            continue;
        }
        float sum = 0.0f;
        for (int64_t p = first; p <= last; ++p) {
            const double at = std::abs(double(p) - centre) * kKernelResolution;
            const auto j = size_t(at);
            const float f = float(at - double(j));
            sum += input_[size_t(p & mask)] * (kernel_[j] + f * (kernel_[j + 1] - kernel_[j]));
        }
        played_[size_t(playedEnd_ % cap)] = sum;
        ++playedEnd_;
    }
}

void LiveAlignment::restartReference()
{
    std::fill(input_.begin(), input_.end(), 0.0f);
    inputEnd_ = 0;
    playedEnd_ = 0;
    pending_ = false;
    micFill_ = 0;
    // Where the new stream lies against the microphone is not known yet.
    pointCount_ = 0;
    candidate_.reset();
    if (alignment_) {
        alignment_.reset();
        ++changes_;
    }
}

void LiveAlignment::pushMicrophone(const float* mono, size_t count, int64_t position, double guessSeconds)
{
    guess_ = guessSeconds;
    if (position != micEnd_) {
        // A gap in the microphone: the stretch gathered so far no longer fits.
        micFill_ = 0;
        pending_ = false;
        micEnd_ = position;
    }
    const auto every = int64_t(std::llround(s_.everySeconds * s_.sampleRate));
    while (count > 0) {
        if (pending_) {
            // The last stretch still waits for its played sound: the microphone goes by meanwhile.
            micEnd_ += int64_t(count);
            return;
        }
        if (micEnd_ < nextStart_) {
            const auto skip = size_t(std::min<int64_t>(int64_t(count), nextStart_ - micEnd_));
            micEnd_ += int64_t(skip);
            mono += skip;
            count -= skip;
            continue;
        }
        if (micFill_ == 0)
            stretchAt_ = micEnd_;
        const size_t n = std::min(count, window_ - micFill_);
        std::copy(mono, mono + n, micWindow_.begin() + long(micFill_));
        micFill_ += n;
        micEnd_ += int64_t(n);
        mono += n;
        count -= n;
        if (micFill_ == window_) {
            micFill_ = 0;
            pending_ = true;
            nextStart_ = stretchAt_ + std::max<int64_t>(every, int64_t(window_));
            search();
        }
    }
}

double LiveAlignment::predicted(double t) const
{
    return alignment_ ? alignment_->delaySeconds + t * alignment_->driftPpm * 1e-6 : 0.0;
}

void LiveAlignment::search()
{
    const double rate = s_.sampleRate;
    // Played samples (at the microphone's rate) from stretchAt_ - maxDelay on.
    const auto centre = int64_t(std::llround(guess_ * rate));
    const int64_t maxDelay = centre + int64_t(reach_);
    const int64_t from = stretchAt_ - maxDelay;
    const int64_t to = from + int64_t(refWindow_.size());
    if (playedEnd_ < to)
        return; // not played that far yet
    pending_ = false;
    const auto cap = int64_t(played_.size());
    if (from < playedEnd_ - cap || from < 0)
        return; // too far back: this stretch is left out
    for (int64_t n = from; n < to; ++n)
        refWindow_[size_t(n - from)] = played_[size_t(n % cap)];
    if (silent(micWindow_.data(), window_) || silent(refWindow_.data(), refWindow_.size()))
        return;
    const DelayMatch m = finder_.find(micWindow_.data(), refWindow_.data(), double(maxDelay));
    if (!m.found || m.strength < s_.minStrength)
        return;
    ++matches_;
    lastStrength_ = m.strength;
    // The delay at the middle of the stretch.
    const double t = (double(stretchAt_) + 0.5 * double(window_)) / rate;
    lastDelay_ = m.delay / rate;
    accept({t, lastDelay_});
}

void LiveAlignment::setAlignment(const Alignment& a)
{
    alignment_ = a;
    ++changes_;
}

void LiveAlignment::accept(const Point& p)
{
    bool moved = !alignment_;
    if (alignment_ && std::abs(p.delay - predicted(p.t)) > s_.moveSeconds) {
        // Off the line: the path moved, or the match went astray. Only a second
        // match that agrees with this one moves the alignment.
        const double drift = alignment_->driftPpm * 1e-6;
        if (!candidate_ || std::abs(p.delay - candidate_->delay - (p.t - candidate_->t) * drift) > s_.agreeSeconds) {
            candidate_ = p;
            return;
        }
        // What was fitted before the move no longer counts.
        points_[0] = *candidate_;
        pointCount_ = 1;
        pointNext_ = 1;
        moved = true;
    } else if (!alignment_) {
        pointCount_ = 0;
        pointNext_ = 0;
    }
    candidate_.reset();
    points_[pointNext_] = p;
    pointNext_ = (pointNext_ + 1) % kPoints;
    pointCount_ = std::min(pointCount_ + 1, kPoints);

    // The line through the recent matches: its height is the delay, its slope
    // the drift. The canceller's filter holds the echo to a fraction of a
    // sample, so the line is left alone while it still runs within
    // `holdSeconds` of the fit over the next `holdAheadSeconds`: a match's
    // own scatter (some microseconds) must not keep the reference creeping,
    // while a drift the canceller would have to chase (tens of microseconds a
    // second, as a loopback's or a USB microphone's clock makes) is followed.
    double st = 0, sd = 0, stt = 0, std_ = 0;
    double first = p.t;
    size_t n = 0;
    for (size_t k = 0; k < pointCount_; ++k) {
        const Point& q = points_[(pointNext_ + kPoints - 1 - k) % kPoints];
        if (p.t - q.t > s_.fitSeconds)
            break;
        // Times from the newest match keep the sums well conditioned.
        const double t = q.t - p.t;
        st += t;
        sd += q.delay;
        stt += t * t;
        std_ += t * q.delay;
        first = q.t;
        ++n;
    }
    Alignment a {sd / double(n), 0.0};
    const double den = double(n) * stt - st * st;
    if (n >= 2 && p.t - first >= 0.9 * s_.everySeconds && den > 0) {
        const double slope = std::clamp((double(n) * std_ - st * sd) / den, -s_.maxDriftPpm * 1e-6,
                                        s_.maxDriftPpm * 1e-6);
        const double height = (sd - slope * st) / double(n); // at p.t
        a = {height - slope * p.t, slope * 1e6};
    } else if (alignment_) {
        a = {a.delaySeconds - p.t * alignment_->driftPpm * 1e-6, alignment_->driftPpm};
    }
    if (!moved) {
        const double now = double(micEnd_) / s_.sampleRate;
        const double later = now + s_.holdAheadSeconds;
        auto at = [](const Alignment& x, double t) { return x.delaySeconds + t * x.driftPpm * 1e-6; };
        if (std::abs(at(a, now) - at(*alignment_, now)) <= s_.holdSeconds &&
            std::abs(at(a, later) - at(*alignment_, later)) <= s_.holdSeconds)
            return;
    }
    setAlignment(a);
}

} // namespace echo
