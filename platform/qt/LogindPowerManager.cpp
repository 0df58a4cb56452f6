// SPDX-License-Identifier: MIT
#include "platform/qt/LogindPowerManager.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform::qt {

namespace {

// These are the bus name, object path and interface of logind's manager; kWho is the "who"
// argument that Inhibit takes after "what", before "why" and "mode".
const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kManager = "org.freedesktop.login1.Manager";
const char* const kWho = "noisebed";
// An Inhibit call left unanswered for two seconds finishes its watcher with an error, which goes
// through missing() like any other failure.
const int kCallTimeoutMs = 2000;

} // namespace

LogindPowerManager::LogindPowerManager() = default;

LogindPowerManager::~LogindPowerManager()
{
    // Only a connect that succeeded is undone, and it is undone with the same arguments that
    // identify the match.
    if (subscribed_)
        QDBusConnection::systemBus().disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                                SLOT(prepareForSleep(bool)));
}

// The problem text is replaced on every failure, so problem() shows the latest one, but it is
// logged only once, because missingLogged_ is never reset.
void LogindPowerManager::missing(const QString& why)
{
    problem_ = why.toStdString() + ": the machine may suspend while noisebed plays or records";
    if (!missingLogged_)
        HXLog("%@", problem_);
    missingLogged_ = true;
}

void LogindPowerManager::setListener(platform::PowerListener* listener)
{
    listener_ = listener;
    // A null listener keeps the subscription, and signals are then only logged; a failed connect
    // leaves subscribed_ false, so the next call with a listener tries again.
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

void LogindPowerManager::inhibit(Lock& lock)
{
    // A second Inhibit would open a second inhibitor, so a lock that is awaiting its answer or
    // already holds a descriptor is skipped.
    if (lock.asking || lock.held.isValid())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        missing(QStringLiteral("no system bus (%1)").arg(bus.lastError().message()));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QString::fromLatin1(lock.what) << QString::fromLatin1(kWho) << QString::fromLatin1(lock.why)
         << QString::fromLatin1(lock.mode);
    // asking is set before the call, so a setLocks that comes before the answer sends no second
    // request.
    lock.asking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    // The lambda keeps a reference to idle_ or sleep_; both are members of this, and the
    // connection's context is this, so the slot is dropped with the object.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, &lock](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        lock.asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answer;
        if (reply.isError()) {
            missing(QStringLiteral("no login manager on the system bus (%1)").arg(reply.error().message()));
            return;
        }
        problem_.clear();
        // Let go of meanwhile: the inhibitor closes here, as this copy goes.
        if (lock.wanted)
            lock.held = reply.value();
    });
}

void LogindPowerManager::setLocks(const platform::PowerLocks& locks)
{
    // The wishes are recorded before anything else, so an answer still in flight sees the latest
    // one.
    idle_.wanted = locks.idleBlock;
    sleep_.wanted = locks.sleepDelay;
    // Letting go first: a new lock never waits behind an old one's release.
    for (Lock* lock : {&idle_, &sleep_})
        if (!lock->wanted)
            lock->held = QDBusUnixFileDescriptor();
    for (Lock* lock : {&idle_, &sleep_})
        if (lock->wanted)
            inhibit(*lock);
}

platform::PowerLocks LogindPowerManager::locks() const
{
    // Only descriptors actually received count, so a lock that has been asked for but not yet
    // answered reads as false.
    return {idle_.held.isValid(), sleep_.held.isValid()};
}

void LogindPowerManager::prepareForSleep(bool start)
{
    // The log line is written even without a listener.
    HXLog(start ? "the machine is going to sleep" : "the machine woke up");
    if (!listener_)
        return;
    if (start)
        listener_->systemWillSleep();
    else
        listener_->systemDidWake();
}

} // namespace platform::qt
