// SPDX-License-Identifier: MIT
#pragma once
// A private X server (Xvfb) for one test, on a display number picked at random
// among the high ones (free by its lock file and socket, and confirmed by the
// server once it listens), that never resets between clients, stopped by its
// own process when the test ends.
#include <QProcess>
#include <QString>

#include <string>

namespace e2e {

class XServer {
public:
    ~XServer() { stop(); }
    // False, with the reason, when no display came up within a few seconds.
    bool start(std::string* why);
    void stop();
    // ":N", once started.
    QString display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

} // namespace e2e
