// SPDX-License-Identifier: MIT
#pragma once
// Keeps the night file of each LISTEN session: made in the nights' folder
// (NightStore) when the session begins, named after that moment, and filled
// as the night goes - the level and floor of every second, each take where it
// lies - by a NightDataWriter, so what a crash leaves is readable up to its
// last seconds. A session shorter than a minute that took nothing (LISTEN
// switched on and off again) leaves no night. A night that cannot be written
// is logged once and costs the session nothing else.
//
// The application installs it as the listener's observer and owns it; it
// outlives the listener's sessions. Main thread only.
#include "recorder/HXListenerObserver.h"
#include "recorder/NightDataWriter.h"

#include <functional>
#include <string>

class NightJournal : public HXListenerObserver {
public:
    // folder: where the nights go (NightStore::folder() when empty, made if needed).
    explicit NightJournal(std::string folder = {});
    ~NightJournal() override;

    // Milliseconds since the epoch, now; tests give their own.
    void setClock(std::function<int64_t()> nowMs) { nowMs_ = std::move(nowMs); }
    // A session shorter than this without a take leaves no night.
    static constexpr int64_t kShortestMs = 60000;
    // The file of the session under way (or the last one); "" before any.
    const std::string& path() const { return path_; }

    void listenerSessionBegan() override;
    void listenerMeasured(float levelDb, float floorDb) override;
    void listenerTookTake(const WrittenTake& take, double secondsAgo) override;
    void listenerSessionEnded() override;

private:
    std::string folder_;
    std::function<int64_t()> nowMs_;
    NightDataWriter writer_;
    std::string path_;
    int64_t startMs_ = 0;
    bool tookTake_ = false;
    bool complained_ = false;
};
