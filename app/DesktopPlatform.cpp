// SPDX-License-Identifier: MIT
#include "app/DesktopPlatform.h"

#include "platform/qt/QtApplication.h"
#include "platform/qt/QtAudioPlayer.h"
#include "platform/qt/QtAudioQueue.h"
#include "platform/qt/QtAudioRecorder.h"
#include "platform/qt/QtAudioSession.h"
#include "platform/qt/QtFiles.h"

// Owns every service the desktop installs; the Impl lives as long as its DesktopPlatform, so the
// pointers handed to installServices stay valid until the destructor removes them.
struct DesktopPlatform::Impl {
    QtAudioQueueService audioQueue;
    QtAudioPlayerFactory players;
    QtAudioRecorderFactory recorders;
    QtAudioSession session;
    QtFileManager files;
    QtResources resources;
    QtClock clock;
    QtApplication application;
};

DesktopPlatform::DesktopPlatform()
    : d(std::make_unique<Impl>())
    , previous_(platform::services())
{
    platform::installServices(platform::Services{&d->audioQueue, &d->players, &d->recorders, &d->session, &d->files,
                                                 &d->resources, &d->clock, &d->application});
}

DesktopPlatform::~DesktopPlatform()
{
    // The services installed before this one are put back, so each DesktopPlatform's services last
    // exactly as long as it does.
    platform::installServices(previous_);
}
