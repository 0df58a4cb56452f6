// SPDX-License-Identifier: MIT
#include "platform/qt/SessionBus.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>

namespace platform::qt {

bool SessionBus::available()
{
    // Shared by every caller in the process, so the line is logged once however many ask.
    static bool reported = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is checked anew on each call; a connected bus returns true and logs nothing.
    if (bus.isConnected())
        return true;
    if (!reported)
        HXLog("no session bus (%s): no desktop media controls or single window, and the screen may dim "
              "while noisebed runs",
              bus.lastError().message().toStdString());
    reported = true;
    return false;
}

} // namespace platform::qt
