// SPDX-License-Identifier: MIT
#pragma once
// The signals that end a session brought onto the main thread's event loop:
// SIGTERM (a logout, a shutdown, a service manager's stop), SIGINT (Ctrl-C) and
// SIGHUP (the terminal went). The handler only writes the signal's number into
// a pipe; a QSocketNotifier reads it and received() is emitted on the main
// thread, where the program ends the way it always ends.
//
// The first signal starts the end. A further one while the program ends (the
// person insists, or the end hangs) ends the process at once with status 130,
// from the handler itself: the main thread may be busy ending and no longer
// read the pipe. Takes are valid after every write, so they survive that too.
//
// One per process, made on the main thread once the QCoreApplication exists;
// the handlers it replaced come back when it goes.
#include <QObject>

#include <string>

class QSocketNotifier;

namespace platform::qt {

class SignalBridge : public QObject {
    Q_OBJECT
public:
    // The status of a process ended by a second signal.
    static constexpr int kInterruptedStatus = 130;

    // Catches the signals at once; those that come before watch() wait in the pipe.
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    // False when the pipe could not be made (problem() says why): the signals
    // then keep their default effect.
    bool isCatching() const { return notifier_ != nullptr; }
    const std::string& problem() const { return problem_; }

    // Starts emitting received(), from the event loop that runs next.
    void watch();

    // An end asked for from inside the program (the media controls' Quit) goes
    // the same road as a signal: received(SIGTERM) first, at once after that.
    static void deliver(int signal);

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
    std::string problem_;
};

} // namespace platform::qt
