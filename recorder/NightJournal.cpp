// SPDX-License-Identifier: MIT
#include "recorder/NightJournal.h"

#include "platform/Log.h"
#include "recorder/NightStore.h"

#include <chrono>
#include <cmath>
#include <cstdio>

NightJournal::NightJournal(std::string folder) : folder_(std::move(folder))
{
    // The default clock is the wall clock in milliseconds since the epoch.
    nowMs_ = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    };
}

NightJournal::~NightJournal()
{
    writer_.close();
}

void NightJournal::listenerSessionBegan()
{
    // A new session first closes any file still open from the one before.
    writer_.close();
    startMs_ = nowMs_();
    tookTake_ = false;
    std::string why;
    std::string folder = folder_;
    if (folder.empty()) {
        if (!NightStore::makeFolder(&why)) {
            // complained_ allows one log line per run of failures and is cleared once a file
            // opens.
            if (!complained_)
                HXLog("the night is not kept: %@", why);
            complained_ = true;
            return;
        }
        folder = NightStore::folder();
    }
    const int32_t offset = NightStore::utcOffsetAt(startMs_);
    // A free name is needed because the writer refuses to open a path that exists.
    path_ = NightStore::unusedPath(folder, startMs_, offset);
    if (!writer_.open(path_, startMs_, offset, &why)) {
        if (!complained_)
            HXLog("the night is not kept: %@", why);
        complained_ = true;
        return;
    }
    complained_ = false;
}

void NightJournal::listenerMeasured(float levelDb, float floorDb)
{
    if (writer_.isOpen())
        writer_.addLevel(double(nowMs_() - startMs_) / 1000.0, levelDb, floorDb);
}

void NightJournal::listenerTookTake(const WrittenTake& take, double secondsAgo)
{
    // A sample rate of zero or less would divide by zero in the take's length below.
    if (!writer_.isOpen() || take.sampleRate <= 0)
        return;
    const double start = double(nowMs_() - startMs_) / 1000.0 - secondsAgo;
    // The peak is relative to 32768, so 16384 gives 20·log10(0.5) ≈ -6.0 dB. A peak of 0 maps to
    // -100, the quietest level kept.
    const double peak = take.take.peak > 0 ? 20.0 * std::log10(take.take.peak / 32768.0) : -100.0;
    // A take that began before the session started is placed at second 0.
    writer_.addTake(std::max(0.0, start), double(take.frames) / take.sampleRate, float(peak), take.name);
    tookTake_ = true;
    if (writer_.failed() && !complained_) {
        HXLog("the night stops being kept: %@ cannot be written", path_);
        complained_ = true;
    }
}

void NightJournal::listenerSessionEnded()
{
    if (!writer_.isOpen())
        return;
    // A short session with no take has its file removed, and path() becomes "".
    if (!tookTake_ && nowMs_() - startMs_ < kShortestMs) {
        writer_.close();
        std::remove(path_.c_str()); // switched on and off again: not a night
        path_.clear();
        return;
    }
    if (!writer_.close() && !complained_)
        HXLog("the end of the night could not be written to %@", path_);
}
