// SPDX-License-Identifier: MIT
#include "platform/qt/SingleInstance.h"

#include "platform/qt/MprisService.h"
#include "platform/qt/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace platform::qt {

SingleInstance::Claim SingleInstance::claimWindow()
{
    if (!SessionBus::available())
        return Claim::NoBus;
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerService(QString::fromLatin1(kWindowName)) ? Claim::Ours : Claim::Taken;
}

bool SingleInstance::windowRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(QString::fromLatin1(kWindowName));
    return reply.isValid() && reply.value();
}

bool SingleInstance::askWindow(const QString& interface, const QString& method, QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWindowName), QString::fromLatin1(MprisService::kObjectPath), interface, method);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}

} // namespace platform::qt
