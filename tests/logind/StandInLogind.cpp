// SPDX-License-Identifier: MIT
// A stand-in for logind on the bus it is started on (the system bus, which the
// tests make private): it owns org.freedesktop.login1 and answers the part of
// org.freedesktop.login1.Manager that noisebed uses.
//
//   Inhibit(what, who, why, mode) -> h   the caller keeps the write end of a pipe;
//                                         the inhibitor lasts until every copy is closed
//   ListInhibitors() -> a(ssssuu)         what, who, why, mode, uid, pid of those still open
//   signal PrepareForSleep(b)
//
// and, for the tests, io.github.noisebed.StandInLogind at /io/github/noisebed/StandInLogind:
//
//   EmitPrepareForSleep(b)                sends PrepareForSleep(b) now
//
// Each inhibitor taken and let go, and each signal sent, is also written to
// stdout as one line stamped with milliseconds since the start. It leaves with
// 1 when it cannot own the name, and otherwise runs until it is killed.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

struct Inhibitor {
    QString what, who, why, mode;
    uint uid = 0;
    uint pid = 0;
};
Q_DECLARE_METATYPE(Inhibitor)

QDBusArgument& operator<<(QDBusArgument& a, const Inhibitor& i)
{
    a.beginStructure();
    a << i.what << i.who << i.why << i.mode << i.uid << i.pid;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Inhibitor& i)
{
    a.beginStructure();
    a >> i.what >> i.who >> i.why >> i.mode >> i.uid >> i.pid;
    a.endStructure();
    return a;
}

namespace {

QElapsedTimer sinceStart;

void say(const QString& line)
{
    std::printf("%lld %s\n", static_cast<long long>(sinceStart.elapsed()), qPrintable(line));
    std::fflush(stdout);
}

class Manager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Held {
        Inhibitor inhibitor;
        int readEnd = -1;
        std::unique_ptr<QSocketNotifier> watch;
    };

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        static const QStringList whats {"shutdown", "sleep", "idle", "handle-power-key", "handle-suspend-key",
                                        "handle-hibernate-key", "handle-lid-switch"};
        bool known = !what.isEmpty();
        for (const QString& w : what.split(QLatin1Char(':')))
            known = known && whats.contains(w);
        if (!known || (mode != QLatin1String("block") && mode != QLatin1String("delay"))) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("bad inhibitor: %1 %2").arg(what, mode));
            return {};
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
            return {};
        }
        auto held = std::make_unique<Held>();
        held->inhibitor = {what, who, why, mode, 0, 0};
        const QString sender = message().service();
        held->inhibitor.uid = connection().interface()->serviceUid(sender).value();
        held->inhibitor.pid = connection().interface()->servicePid(sender).value();
        held->readEnd = ends[0];
        held->watch = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
        Held* raw = held.get();
        connect(held->watch.get(), &QSocketNotifier::activated, this, [this, raw] { closed(raw); });
        say(QStringLiteral("taken %1 %2 %3 pid %4").arg(what, mode, who).arg(held->inhibitor.pid));
        held_.push_back(std::move(held));
        QDBusUnixFileDescriptor writeEnd(ends[1]); // a copy; the caller's is the only one left once this goes
        ::close(ends[1]);
        return writeEnd;
    }

    QList<Inhibitor> ListInhibitors()
    {
        QList<Inhibitor> list;
        for (const auto& h : held_)
            list.push_back(h->inhibitor);
        return list;
    }

Q_SIGNALS:
    void PrepareForSleep(bool start);

private:
    // The read end reports readable at the end of the pipe: every write end is closed.
    void closed(Held* h)
    {
        char c;
        if (::read(h->readEnd, &c, 1) > 0)
            return;
        say(QStringLiteral("released %1 %2 %3 pid %4")
                .arg(h->inhibitor.what, h->inhibitor.mode, h->inhibitor.who)
                .arg(h->inhibitor.pid));
        h->watch->setEnabled(false);
        ::close(h->readEnd);
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (it->get() != h)
                continue;
            std::unique_ptr<Held> gone = std::move(*it);
            held_.erase(it);
            // The notifier whose signal runs this goes once the signal is over.
            gone->watch.release()->deleteLater();
            break;
        }
    }

    std::vector<std::unique_ptr<Held>> held_;
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.noisebed.StandInLogind")
public:
    explicit Control(Manager* manager) : manager_(manager) {}

public Q_SLOTS:
    void EmitPrepareForSleep(bool start)
    {
        say(QStringLiteral("PrepareForSleep %1").arg(start ? "true" : "false"));
        Q_EMIT manager_->PrepareForSleep(start);
    }

private:
    Manager* manager_;
};

} // namespace

int main(int argc, char** argv)
{
    sinceStart.start();
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Inhibitor>();
    qDBusRegisterMetaType<QList<Inhibitor>>();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "noisebed_standin_logind: no system bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Manager manager;
    Control control(&manager);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerObject(QStringLiteral("/io/github/noisebed/StandInLogind"), &control,
                            QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "noisebed_standin_logind: cannot register its objects\n");
        return 1;
    }
    if (!bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "noisebed_standin_logind: cannot own org.freedesktop.login1: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "StandInLogind.moc"
