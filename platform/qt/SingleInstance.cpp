// SPDX-License-Identifier: MIT
#include "platform/qt/SingleInstance.h"

#include "platform/qt/MprisService.h"
#include "platform/qt/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

namespace platform::qt {

SingleInstance::Claim SingleInstance::claimWindow()
{
    if (!SessionBus::available())
        return Claim::NoBus;
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerService(QString::fromLatin1(kWindowName)) ? Claim::Ours : Claim::Taken;
}

SingleInstance::Join SingleInstance::raiseOrWait(int patienceMs, QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) {
        *error = QStringLiteral("the session bus went away");
        return Join::Failed;
    }
    const QString name = QString::fromLatin1(kWindowName);
    // In the queue for the name: the bus hands it over the moment its owner ends, whatever we are doing then.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> queued =
        daemon->registerService(name, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (queued.isValid() && queued.value() == QDBusConnectionInterface::ServiceRegistered)
        return Join::Ours;
    const QDeadlineTimer deadline(patienceMs);
    QString why;
    for (;;) {
        // A window that is up answers at once; one busy ending its run may not answer at all.
        if (askWindow(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"), &why, 1000)) {
            daemon->unregisterService(name); // out of the queue: this launch ends here
            return Join::Raised;
        }
        const QDBusReply<QString> owner = daemon->serviceOwner(name);
        if (owner.isValid() && owner.value() == bus.baseService())
            return Join::Ours;
        if (deadline.hasExpired())
            break;
        // Starting (no object yet) or ending (no object any more): ask again shortly.
        QThread::msleep(100);
    }
    daemon->unregisterService(name);
    *error = why;
    return Join::Failed;
}

bool SingleInstance::windowRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(QString::fromLatin1(kWindowName));
    return reply.isValid() && reply.value();
}

bool SingleInstance::askWindow(const QString& interface, const QString& method, QString* error, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWindowName), QString::fromLatin1(MprisService::kObjectPath), interface, method);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}

} // namespace platform::qt
