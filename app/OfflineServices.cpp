// SPDX-License-Identifier: MIT
#include "app/OfflineServices.h"

#include "platform/offline/OfflineApplication.h"
#include "platform/offline/OfflineAudioPlayerFactory.h"
#include "platform/offline/OfflineAudioQueueService.h"
#include "platform/offline/OfflineRecorderFactory.h"
#include "platform/qt/QtAudioSession.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtFileManager.h"
#include "platform/qt/QtResources.h"

struct OfflineServices::Impl {
    // Only the player factory takes the sample rate; every other service is default-constructed.
    explicit Impl(int sampleRate)
        : players(sampleRate)
    {
    }

    platform::offline::OfflineAudioQueueService queue;
    platform::offline::OfflineAudioPlayerFactory players;
    platform::offline::OfflineRecorderFactory recorders;
    platform::qt::QtAudioSession session;
    platform::qt::QtFileManager files;
    platform::qt::QtResources resources;
    platform::qt::QtClock clock;
    platform::offline::OfflineApplication application;

    // Each pointer refers to a member of this Impl, so the set stays valid only while Impl lives.
    platform::Services set()
    {
        return platform::Services{&queue, &players, &recorders, &session, &files, &resources, &clock, &application};
    }
};

// d is declared before scope_, so Impl exists before its set is installed; members are destroyed
// in reverse order, so scope_ restores the previous set before the services it pointed to are
// destroyed.
OfflineServices::OfflineServices(int sampleRate)
    : d(std::make_unique<Impl>(sampleRate))
    , scope_(d->set())
{
}

OfflineServices::~OfflineServices() = default;

// These references point into Impl and stay valid only while this object lives.
platform::offline::OfflineAudioQueueService& OfflineServices::queue()
{
    return d->queue;
}

platform::offline::OfflineAudioPlayerFactory& OfflineServices::players()
{
    return d->players;
}
