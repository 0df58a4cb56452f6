// SPDX-License-Identifier: MIT
#include "platform/qt/MprisRootAdaptor.h"

#include "platform/qt/MprisService.h"

namespace platform::qt {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service)
{
}

bool MprisRootAdaptor::canRaise() const
{
    return service_->canRaise();
}

QString MprisRootAdaptor::desktopEntry() const
{
    return service_->desktopEntry();
}

void MprisRootAdaptor::Raise()
{
    service_->raise();
}

void MprisRootAdaptor::Quit()
{
    service_->quit();
}

} // namespace platform::qt
