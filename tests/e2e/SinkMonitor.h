// SPDX-License-Identifier: MIT
#pragma once
// What reaches the test sound server's null sink, read from its monitor as it
// comes (parec, mono float): the level over the next stretch of time and the
// highest peak heard so far.
#include <QProcess>

namespace e2e {

class SinkMonitor {
public:
    ~SinkMonitor();
    bool start();
    // The RMS of the next ms milliseconds of output; what came before is dropped.
    double levelOver(int ms);
    float peak() const { return peak_; }

private:
    QProcess parec_;
    float peak_ = 0.0f;
};

} // namespace e2e
