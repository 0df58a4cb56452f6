// SPDX-License-Identifier: MIT
#pragma once
// The media controls on the session bus, by the MPRIS 2 protocol: the object
// /org/mpris/MediaPlayer2 with the root and player interfaces, under the name
// org.mpris.MediaPlayer2.noisebed (or ...noisebed.instance<pid> when another
// noisebed holds that). Every change of a property is announced with
// PropertiesChanged.
//
// With no session bus, publish() logs one line and returns false; the object
// still takes every call, so the program runs the same without a desktop.
// Lives and is called on the main thread; D-Bus calls arrive there too.
#include "platform/MediaControls.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace platform::qt {

class MprisService : public QObject, public platform::MediaControls {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.noisebed";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // canRaise: there is a window to bring to the front.
    MprisService(bool canRaise, QString desktopEntry, QObject* parent = nullptr);
    ~MprisService() override;

    // Registers the object and a name on the session bus; false (one log line) when it cannot.
    bool publish();
    QString serviceName() const { return serviceName_; }

    void setDelegate(platform::MediaControlsDelegate* delegate) override { delegate_ = delegate; }
    void setPlaying(bool playing) override;
    void setTitle(const std::string& title) override;

    // For the adaptors.
    bool canRaise() const { return canRaise_; }
    QString desktopEntry() const { return desktopEntry_; }
    QString playbackStatus() const;
    QVariantMap metadata() const;
    void play();
    void pause();
    void playPause();
    // False when there is no window to raise (none, or the program is ending).
    bool raise();
    void quit();

private:
    void announce(const QString& interface, const QVariantMap& changed);

    platform::MediaControlsDelegate* delegate_ = nullptr;
    bool canRaise_;
    QString desktopEntry_;
    QString serviceName_;
    bool published_ = false;
    bool playing_ = false;
    QString title_ = QStringLiteral("Pink noise");
    int track_ = 0;
};

} // namespace platform::qt
