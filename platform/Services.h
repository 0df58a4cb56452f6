// SPDX-License-Identifier: MIT
#pragma once
// The one place the engines find their platform: a set of service objects. A set
// is assembled in one place per kind (the desktop's, the render's, the tests'
// fakes) and installed for a scope with ScopedServices, which puts the previous
// set back when it goes. The set does not own the services; whoever assembles
// them keeps them alive for as long as the set is installed.
#include "platform/Application.h"
#include "platform/AudioFileWriter.h"
#include "platform/AudioInput.h"
#include "platform/AudioPlayer.h"
#include "platform/AudioOutputStatus.h"
#include "platform/AudioQueue.h"
#include "platform/AudioRecorder.h"
#include "platform/AudioSession.h"
#include "platform/Files.h"
#include "platform/MasterFade.h"
#include "platform/PowerManager.h"
#include "platform/Timers.h"
#include "platform/Trash.h"

namespace mix {
class MixTap;
}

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
    TimerService* timers = nullptr;
    // Optional: without it the sleep timer stops at the end of the fade length unfaded.
    MasterFade* masterFade = nullptr;
    AudioInputFactory* inputs = nullptr;       // the microphone as frames, for the night listener
    AudioFileWriterFactory* writers = nullptr; // takes written frame block by frame block
    Trash* trash = nullptr;
    // May be null (no live output: the render, most fakes).
    AudioOutputStatus* outputStatus = nullptr;
    // May be null (no power manager to speak to: the render, most fakes).
    PowerManager* power = nullptr;
    // Where the blocks handed to the sound output are offered (the echo
    // canceller's reference). May be null: no live output.
    mix::MixTap* playedTap = nullptr;
};

// The installed services; every pointer is set while a set is installed.
const Services& services();
// Installs a set and returns the one it replaces. Use ScopedServices.
Services installServices(const Services& services);

} // namespace platform
