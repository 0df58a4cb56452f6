// SPDX-License-Identifier: MIT
#pragma once
// The render's set of platform services, assembled here and nowhere else: the
// noise queue and the sample players are the offline ones the renderer pulls
// frames from, the files, resources and clock are the desktop's, recording is
// refused, and nothing offers played blocks (no live output). Installed while
// this object lives; the previous set comes back when it goes. Main thread only.
#include "platform/ScopedServices.h"

#include <memory>

namespace platform::offline {
class OfflineAudioQueueService;
class OfflineAudioPlayerFactory;
}

class OfflineServices {
public:
    explicit OfflineServices(int sampleRate);
    ~OfflineServices();
    OfflineServices(const OfflineServices&) = delete;
    OfflineServices& operator=(const OfflineServices&) = delete;

    // The two sources of the render's frames.
    platform::offline::OfflineAudioQueueService& queue();
    platform::offline::OfflineAudioPlayerFactory& players();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    platform::ScopedServices scope_;
};
