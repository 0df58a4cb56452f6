// SPDX-License-Identifier: MIT
#include "tests/e2e/XServer.h"

#include "tests/e2e/Waits.h"

#include <QElapsedTimer>

namespace e2e {

bool XServer::start(std::string* why)
{
    // -displayfd 1: the server writes the number of the display it took on its standard output once it listens.
    process_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x1024x24")});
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
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        *why = "Xvfb did not report a display: " + process_.readAllStandardError().toStdString();
        stop();
        return false;
    }
    display_ = QStringLiteral(":%1").arg(number);
    return true;
}

void XServer::stop()
{
    stopProcess(process_);
}

} // namespace e2e
