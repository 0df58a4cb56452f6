// SPDX-License-Identifier: MIT
#include "platform/qt/QtApplication.h"

#include "platform/qt/SessionBus.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
    // An answer still on its way is dropped with its watcher; the bus lets go of an inhibitor whose owner leaves.
    asking_ = false;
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
    wanted_ = disabled;
    follow();
}

void QtApplication::follow()
{
    if (asking_ || wanted_ == screenSaverInhibited_)
        return;
    if (!SessionBus::available())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!wanted_) {
        // Nothing to wait for: the inhibitor is gone from here on, whatever the screensaver answers.
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverService, "UnInhibit");
        call << screenSaverCookie_;
        bus.send(call);
        screenSaverCookie_ = 0;
        screenSaverInhibited_ = false;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       "Inhibit");
    call << QString(kWho) << QString("Playing a noise bed");
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), &answers_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &answers_, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        asking_ = false;
        const QDBusPendingReply<uint32_t> reply = *answer;
        if (reply.isError()) {
            if (!screenSaverMissingLogged_)
                HXLog("screensaver inhibit unavailable: %@", reply.error().message().toStdString());
            screenSaverMissingLogged_ = true;
            return;
        }
        screenSaverCookie_ = reply.value();
        screenSaverInhibited_ = true;
        follow(); // let go of meanwhile: let go now
    });
}

} // namespace platform::qt
