// SPDX-License-Identifier: MIT
#pragma once
// The noisebed program under test, on a given X display with its own data
// folder (store and Trash), and the person at its window: clicks on the main
// screen's controls (found by their names in the installed layout, so the test
// follows the layout wherever a control moves), key presses, and closing the
// window the way a window manager asks (WM_DELETE_WINDOW). Its log goes to a
// file in the data folder, read back by waitForLog().
#include <QProcess>
#include <QRectF>
#include <QString>

#include <string>

namespace e2e {

class NoisebedProcess {
public:
    ~NoisebedProcess() { stop(); }

    // Starts the program and waits for its window to show; false with the reason otherwise.
    bool start(const QString& display, const QString& dataHome, std::string* why);
    void stop();

    // A click on the main screen's control of that object name: in its middle,
    // or at across (0 its left edge, 1 its right) along it.
    void click(const QString& control, double across = 0.5);
    // An xdotool key name ("Down", "Delete", "ctrl+z", "Escape") typed into the window.
    void key(const QString& keys);
    // Sends WM_DELETE_WINDOW and returns once the X server has handled it (one round trip).
    void closeWindow();
    // What the session sends the program when it ends (SIGTERM, SIGINT, SIGHUP).
    void sendSignal(int signal);

    bool waitForLog(const QString& text, int ms);
    bool waitForExit(int ms);
    int exitCode() const;
    QString log() const;

private:
    QString xdotool(const QStringList& args) const;
    QSizeF windowSize(const QString& window) const;
    QRectF designRect(const QString& control, QSizeF* screen) const;

    QProcess process_;
    QString display_;
    QString logPath_;
    QString window_;
};

} // namespace e2e
