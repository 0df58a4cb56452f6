// SPDX-License-Identifier: MIT
#include "platform/qt/QtApplication.h"

#include "platform/qt/SessionBus.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QUrl>

namespace platform::qt {

namespace {

const char* const kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char* const kWho = "noisebed";
// A missing service answers at once; a hung one must not freeze the window for long.
const int kCallTimeoutMs = 2000;

} // namespace

QtApplication::QtApplication() = default;

QtApplication::~QtApplication()
{
    setIdleTimerDisabled(false);
}

int QtApplication::beginBackgroundTask()
{
    return ++backgroundTasks_;
}

bool QtApplication::openURL(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

void QtApplication::setIdleTimerDisabled(bool disabled)
{
    if (disabled == screenSaverInhibited_)
        return;
    if (!SessionBus::available())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (disabled) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverService, "Inhibit");
        call << QString(kWho) << QString("Playing a noise bed");
        QDBusReply<uint32_t> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (!reply.isValid()) {
            if (!screenSaverMissingLogged_)
                HXLog("screensaver inhibit unavailable: %@", reply.error().message().toStdString());
            screenSaverMissingLogged_ = true;
            return;
        }
        screenSaverCookie_ = reply.value();
        screenSaverInhibited_ = true;
    } else {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverService, "UnInhibit");
        call << screenSaverCookie_;
        bus.call(call, QDBus::Block, kCallTimeoutMs);
        screenSaverCookie_ = 0;
        screenSaverInhibited_ = false;
    }
}

} // namespace platform::qt
