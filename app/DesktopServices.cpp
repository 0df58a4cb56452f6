// SPDX-License-Identifier: MIT
#include "app/DesktopServices.h"

#include "platform/qt/AudioMixer.h"
#include "platform/qt/LogindPowerManager.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/QtAudioPlayerFactory.h"
#include "platform/qt/QtAudioQueueService.h"
#include "platform/qt/QtAudioInput.h"
#include "platform/qt/QtAudioRecorderFactory.h"
#include "platform/qt/QtAudioSession.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtFileManager.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtTimerService.h"
#include "platform/sndfile/WavFileWriterFactory.h"
#include "platform/qt/QtTrash.h"

// Every service object lives by value in this one block, and set() hands out pointers into it. The
// Impl must therefore outlive the installed set. It is held by d, which is declared before scope_,
// so it is built first and destroyed last.
struct DesktopServices::Impl {
    platform::qt::QtAudioQueueService audioQueue;
    platform::qt::QtAudioPlayerFactory players;
    platform::qt::QtAudioRecorderFactory recorders;
    platform::qt::QtAudioSession session;
    platform::qt::QtFileManager files;
    platform::qt::QtTrash trash;
    platform::qt::QtResources resources;
    platform::qt::QtClock clock;
    platform::qt::QtApplication application;
    platform::qt::LogindPowerManager power;
    platform::qt::QtTimerService timers;
    platform::qt::QtAudioInputFactory inputs;
    platform::sndfile::WavFileWriterFactory writers;

    platform::Services set()
    {
        // The brace list fills the first nine services in order; the optional ones after it are
        // assigned by name.
        platform::Services s {&audioQueue, &players, &recorders, &session, &files, &resources, &clock, &application,
                              &timers};
        s.inputs = &inputs;
        s.writers = &writers;
        s.trash = &trash;
        s.power = &power;
        // The one mix every sound goes through; connected now, so that a missing
        // sound server is known (and shown) before anything is asked to play.
        if (platform::qt::AudioMixer* mixer = platform::qt::AudioMixer::instance()) {
            mixer->connectOutput();
            s.outputStatus = mixer;
            s.masterFade = mixer;
            s.playedTap = mixer;
        }
        return s;
    }
};

// scope_ is built from d->set(), which needs d to be constructed already; the declaration order
// guarantees this.
DesktopServices::DesktopServices()
    : d(std::make_unique<Impl>())
    , scope_(d->set())
{
}

// Defaulted here, where Impl is complete. scope_ is destroyed before d, so the previous services
// come back before the objects they pointed at go away.
DesktopServices::~DesktopServices() = default;
