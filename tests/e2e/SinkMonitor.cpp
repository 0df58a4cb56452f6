// SPDX-License-Identifier: MIT
#include "tests/e2e/SinkMonitor.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace e2e {

SinkMonitor::~SinkMonitor()
{
    // terminate is tried first; if parec has not ended within 3 s, it is killed.
    if (parec_.state() == QProcess::NotRunning)
        return;
    parec_.terminate();
    if (!parec_.waitForFinished(3000)) {
        parec_.kill();
        parec_.waitForFinished(2000);
    }
}

bool SinkMonitor::start()
{
    // One mono float32 frame is 4 bytes at 44100 Hz.
    parec_.start(QStringLiteral("parec"), {QStringLiteral("--device=noisebed_null.monitor"), QStringLiteral("--format=float32le"),
                                           QStringLiteral("--channels=1"), QStringLiteral("--rate=44100"),
                                           QStringLiteral("--latency-msec=20"), QStringLiteral("--raw")});
    if (!parec_.waitForStarted(3000))
        return false;
    // Running once its first bytes (silence or not) arrive.
    QElapsedTimer t;
    t.start();
    // This waits for up to 5 s for the first bytes.
    while (parec_.bytesAvailable() == 0 && t.elapsed() < 5000)
        parec_.waitForReadyRead(100);
    return parec_.bytesAvailable() > 0;
}

double SinkMonitor::levelOver(int ms)
{
    // Audio already buffered is dropped, so the measurement covers only what arrives from now on.
    parec_.readAll();
    QByteArray bytes;
    // For example, ms = 500 gives 44100 × 500 / 1000 × 4 = 88200 bytes.
    const qsizetype wanted = qsizetype(44100) * ms / 1000 * 4;
    QElapsedTimer t;
    t.start();
    // The deadline is ms plus 3 s. On a timeout the RMS covers whatever arrived, and it is 0 when
    // nothing did.
    while (bytes.size() < wanted && t.elapsed() < ms + 3000) {
        parec_.waitForReadyRead(50);
        bytes += parec_.readAll();
    }
    const auto* f = reinterpret_cast<const float*>(bytes.constData());
    // A trailing partial float is ignored by the integer division.
    const qsizetype n = bytes.size() / 4;
    double energy = 0;
    for (qsizetype i = 0; i < n; ++i) {
        energy += double(f[i]) * f[i];
        // peak_ is never reset, so it holds the highest value seen across all calls.
        peak_ = std::max(peak_, std::abs(f[i]));
    }
    return n > 0 ? std::sqrt(energy / double(n)) : 0.0;
}

} // namespace e2e
