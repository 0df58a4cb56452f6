// SPDX-License-Identifier: MIT
#pragma once
// A private X server (Xvfb) for one test: it picks a free display number itself
// and is stopped by its own process when the test ends.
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
