// SPDX-License-Identifier: MIT
#include "platform/qt/MprisRootAdaptor.h"

#include "platform/qt/MprisService.h"

#include <QDBusError>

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
    // No window to raise (the program is ending): the caller is told, so a second launch does not leave
    // believing a window came to the front.
    if (!service_->raise() && calledFromDBus())
        sendErrorReply(QDBusError::Failed, QStringLiteral("noisebed has no window to raise now"));
}

void MprisRootAdaptor::Quit()
{
    service_->quit();
}

} // namespace platform::qt
