// SPDX-License-Identifier: MIT
#include "platform/qt/LogindPowerManager.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

namespace platform::qt {

namespace {

const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kManager = "org.freedesktop.login1.Manager";
const char* const kWho = "noisebed";
const int kCallTimeoutMs = 2000;

} // namespace

LogindPowerManager::LogindPowerManager() = default;

LogindPowerManager::~LogindPowerManager()
{
    if (subscribed_)
        QDBusConnection::systemBus().disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                                SLOT(prepareForSleep(bool)));
}

void LogindPowerManager::missing(const QString& why)
{
    if (!missingLogged_)
        HXLog("%@: the machine may suspend while noisebed plays or records", why.toStdString());
    missingLogged_ = true;
}

void LogindPowerManager::setListener(platform::PowerListener* listener)
{
    listener_ = listener;
    if (!listener_ || subscribed_)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        missing(QStringLiteral("no system bus (%1)").arg(bus.lastError().message()));
        return;
    }
    // The match follows the name, so a logind that starts later is heard too.
    subscribed_ = bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                              SLOT(prepareForSleep(bool)));
}

QDBusUnixFileDescriptor LogindPowerManager::inhibit(const char* what, const char* mode, const char* why)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        missing(QStringLiteral("no system bus (%1)").arg(bus.lastError().message()));
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QString::fromLatin1(what) << QString::fromLatin1(kWho) << QString::fromLatin1(why)
         << QString::fromLatin1(mode);
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        missing(QStringLiteral("no login manager on the system bus (%1)").arg(reply.error().message()));
        return {};
    }
    return reply.value();
}

void LogindPowerManager::setLocks(const platform::PowerLocks& locks)
{
    // Letting go first: a new lock never waits behind an old one's release.
    if (!locks.idleBlock)
        idleLock_ = QDBusUnixFileDescriptor();
    if (!locks.sleepDelay)
        sleepLock_ = QDBusUnixFileDescriptor();
    if (locks.idleBlock && !idleLock_.isValid())
        idleLock_ = inhibit("idle", "block", "Playing or recording through the night");
    if (locks.sleepDelay && !sleepLock_.isValid())
        sleepLock_ = inhibit("sleep", "delay", "Closing the takes being recorded before the machine sleeps");
}

platform::PowerLocks LogindPowerManager::locks() const
{
    return {idleLock_.isValid(), sleepLock_.isValid()};
}

void LogindPowerManager::prepareForSleep(bool start)
{
    HXLog(start ? "the machine is going to sleep" : "the machine woke up");
    if (!listener_)
        return;
    if (start)
        listener_->systemWillSleep();
    else
        listener_->systemDidWake();
}

} // namespace platform::qt
