// SPDX-License-Identifier: MIT
#include "platform/qt/MprisPlayerAdaptor.h"

#include "platform/qt/MprisService.h"

namespace platform::qt {

// The service is the parent, so the adaptor is deleted with it and is exported when the service
// registers its adaptors.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return service_->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return service_->metadata();
}

void MprisPlayerAdaptor::Play()
{
    service_->play();
}

void MprisPlayerAdaptor::Pause()
{
    service_->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    service_->playPause();
}

// Stop only pauses: the endless track has no stopped state, and PlaybackStatus is only ever
// Playing or Paused.
void MprisPlayerAdaptor::Stop()
{
    service_->pause();
}

} // namespace platform::qt
