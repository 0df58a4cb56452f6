// SPDX-License-Identifier: MIT
#include "app/DesktopServices.h"

#include "platform/qt/QtApplication.h"
#include "platform/qt/QtAudioPlayerFactory.h"
#include "platform/qt/QtAudioQueueService.h"
#include "platform/qt/QtAudioRecorderFactory.h"
#include "platform/qt/QtAudioSession.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtFileManager.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtTimerService.h"

struct DesktopServices::Impl {
    platform::qt::QtAudioQueueService audioQueue;
    platform::qt::QtAudioPlayerFactory players;
    platform::qt::QtAudioRecorderFactory recorders;
    platform::qt::QtAudioSession session;
    platform::qt::QtFileManager files;
    platform::qt::QtResources resources;
    platform::qt::QtClock clock;
    platform::qt::QtApplication application;
    platform::qt::QtTimerService timers;

    platform::Services set()
    {
        return platform::Services{&audioQueue, &players, &recorders, &session, &files, &resources, &clock, &application, &timers};
    }
};

DesktopServices::DesktopServices()
    : d(std::make_unique<Impl>())
    , scope_(d->set())
{
}

DesktopServices::~DesktopServices() = default;
