// SPDX-License-Identifier: MIT
#pragma once
// A fake of the output's reference tap: keeps who subscribed and offers them
// whatever block a test plays, as the desktop's mixer offers each block it
// hands to the sound server. Main thread only; listeners are not owned.
#include "mix/MixListener.h"
#include "mix/MixTap.h"

#include <algorithm>
#include <vector>

namespace fakes {

class FakeMixTap : public mix::MixTap {
public:
    void addListener(mix::MixListener* listener) override
    {
        if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back(listener);
    }
    void removeListener(mix::MixListener* listener) override
    {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }

    // A block handed to the output: every listener hears it.
    void play(const float* frames, size_t count, int channels, int rate, int64_t position,
              std::chrono::microseconds latency)
    {
        const std::vector<mix::MixListener*> now = listeners;
        for (mix::MixListener* l : now)
            l->mixed(frames, count, channels, rate, position, latency);
    }

    std::vector<mix::MixListener*> listeners;
};

} // namespace fakes
