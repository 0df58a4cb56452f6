// SPDX-License-Identifier: MIT
#pragma once
// The one place the engines find their platform: a set of service objects
// installed once at start-up (the desktop's in the application, fakes in unit
// tests). The set does not own the services; whoever installs them keeps them
// alive for as long as the engines run.
#include "platform/Application.h"
#include "platform/AudioPlayer.h"
#include "platform/AudioQueue.h"
#include "platform/AudioRecorder.h"
#include "platform/AudioSession.h"
#include "platform/Files.h"

namespace platform {

struct Services {
    AudioQueueService* audioQueue = nullptr;
    AudioPlayerFactory* players = nullptr;
    AudioRecorderFactory* recorders = nullptr;
    AudioSession* session = nullptr;
    FileManager* files = nullptr;
    Resources* resources = nullptr;
    Clock* clock = nullptr;
    Application* application = nullptr;
};

// The installed services; every pointer is set once start-up has installed them.
const Services& services();
void installServices(const Services& services);

} // namespace platform
