// SPDX-License-Identifier: MIT
#include "platform/qt/MprisService.h"

#include "platform/Log.h"
#include "platform/qt/MprisPlayerAdaptor.h"
#include "platform/qt/MprisRootAdaptor.h"
#include "platform/qt/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace platform::qt {

namespace {
// Player properties are announced in PropertiesChanged under this interface.
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

MprisService::MprisService(bool canRaise, QString desktopEntry, QObject* parent)
    : QObject(parent), canRaise_(canRaise), desktopEntry_(std::move(desktopEntry))
{
    // Both adaptors are children of this, and publish() exports them through ExportAdaptors.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService()
{
    // Only what publish() registered is undone; serviceName_ is whichever of the two names it
    // took.
    if (published_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(serviceName_);
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

bool MprisService::publish()
{
    if (!SessionBus::available())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered first; if neither name can be taken it is unregistered again below,
    // so nothing is left on the bus.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
        HXLog("cannot publish the media controls: %s", bus.lastError().message().toStdString());
        return false;
    }
    // A second player of ours (the window beside `play`) takes the instance form of the name.
    const QString plain = QString::fromLatin1(kServiceName);
    // For example, with pid 4242 this is org.mpris.MediaPlayer2.noisebed.instance4242.
    const QString instance = plain + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    // The plain name is tried first, and the first name that registers wins.
    for (const QString& name : {plain, instance}) {
        if (bus.registerService(name)) {
            serviceName_ = name;
            published_ = true;
            return true;
        }
    }
    HXLog("cannot take a media controls name on the session bus: %s", bus.lastError().message().toStdString());
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    return false;
}

void MprisService::setPlaying(bool playing)
{
    // A repeated value sends no PropertiesChanged.
    if (playing == playing_)
        return;
    playing_ = playing;
    announce(kPlayerInterface, {{QStringLiteral("PlaybackStatus"), playbackStatus()}});
}

void MprisService::setTitle(const std::string& title)
{
    const QString t = QString::fromStdString(title);
    if (t == title_)
        return;
    title_ = t;
    announce(kPlayerInterface, {{QStringLiteral("Metadata"), metadata()}});
}

QString MprisService::playbackStatus() const
{
    return playing_ ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap MprisService::metadata() const
{
    // One track per colour: "Pink noise" is /io/github/noisebed/track/Pink_noise.
    QString id = title_;
    // D-Bus object path elements allow only ASCII letters, digits and '_'. isLetterOrNumber alone
    // would also let through letters such as 'é', so those become '_' as well.
    for (QChar& c : id)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = QLatin1Char('_');
    // An empty title would give an empty path element, which D-Bus rejects, so "none" is used
    // instead.
    if (id.isEmpty())
        id = QStringLiteral("none");
    return {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/io/github/noisebed/track/") + id))},
        {QStringLiteral("xesam:title"), title_},
        {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("noisebed")}},
    };
}

void MprisService::play()
{
    if (delegate_)
        delegate_->mediaControlsPlay();
}

void MprisService::pause()
{
    if (delegate_)
        delegate_->mediaControlsPause();
}

void MprisService::playPause()
{
    // The choice follows the state last given to setPlaying, not anything the delegate reports.
    if (playing_)
        pause();
    else
        play();
}

bool MprisService::raise()
{
    // false is returned when the service was built without a window or has no delegate; the root
    // adaptor turns that into a D-Bus error reply.
    if (!canRaise_ || !delegate_)
        return false;
    delegate_->mediaControlsRaise();
    return true;
}

void MprisService::quit()
{
    if (delegate_)
        delegate_->mediaControlsQuit();
}

void MprisService::announce(const QString& interface, const QVariantMap& changed)
{
    // Before publish() succeeds, values still change locally but no signal is sent.
    if (!published_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The list of invalidated properties is empty because each new value travels in changed.
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace platform::qt
