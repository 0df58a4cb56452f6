// SPDX-License-Identifier: MIT
#include "tests/e2e/XServer.h"

#include "tests/e2e/Waits.h"

#include <QElapsedTimer>
#include <QFile>

#include <random>

namespace e2e {

bool XServer::start(std::string* why)
{
    // A display number of its own, far from the low ones: X servers of other sessions that share /tmp but not our
    // process table (their lock files look stale from here) start at :0 and could take ours, or drop its socket
    // as they end. A number found taken makes the server leave at once: another is tried.
    std::mt19937 pick(std::random_device {}());
    std::string last;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int number = std::uniform_int_distribution<int>(1000, 30000)(pick);
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        // -displayfd 1: the server writes the number of its display on its standard output once it listens.
        // -noreset: by default the server resets when its last client leaves (the program's own check of the
        // display, each xdotool), and a client that connects meanwhile is refused.
        process_.start(QStringLiteral("Xvfb"),
                       {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                        QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        if (!process_.waitForStarted(5000)) {
            *why = "Xvfb could not be started (is the xvfb package installed?)";
            return false;
        }
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 10000 && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
        }
        bool ok = false;
        const int reported = out.trimmed().toInt(&ok);
        if (ok && reported == number && process_.state() == QProcess::Running) {
            display_ = QStringLiteral(":%1").arg(number);
            return true;
        }
        last = process_.readAllStandardError().toStdString();
        stop();
    }
    *why = "Xvfb did not report a display: " + last;
    return false;
}

void XServer::stop()
{
    stopProcess(process_);
}

} // namespace e2e
