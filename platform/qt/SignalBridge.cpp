// SPDX-License-Identifier: MIT
#include "platform/qt/SignalBridge.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform::qt {

namespace {

// What the handler touches: two descriptors and a flag, nothing that allocates or locks.
int gPipe[2] = {-1, -1};
// Set by the first signal and reset whenever a bridge is made.
std::atomic<bool> gEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handlers that were replaced, one per entry of kSignals; the destructor restores them.
struct sigaction gPrevious[std::size(kSignals)];

void onSignal(int signal)
{
    // exchange lets only the first call write; any later one, from a signal or from deliver(),
    // exits at once without destructors or atexit handlers.
    if (gEnding.exchange(true))
        ::_exit(SignalBridge::kInterruptedStatus);
    // write may change errno, so it is restored for the code the signal interrupted.
    const int saved = errno;
    const char c = static_cast<char>(signal);
    // The pipe never fills: one byte, once.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &c, 1);
    errno = saved;
}

} // namespace

SignalBridge::SignalBridge(QObject* parent) : QObject(parent)
{
    // Non-blocking, so the handler's write and readPipe's read never stall; close-on-exec keeps
    // the pipe out of child processes.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        problem_ = std::string("cannot watch for signals: ") + std::strerror(errno);
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    gEnding = false;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    // Disabled until watch(), so bytes written before then wait in the pipe.
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalBridge::readPipe);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes the system calls a signal interrupts, so they do not fail with EINTR.
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &sa, &gPrevious[i]);
}

SignalBridge::~SignalBridge()
{
    // A bridge whose pipe failed installed no handlers and has nothing to undo.
    if (!notifier_)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void SignalBridge::watch()
{
    if (notifier_)
        notifier_->setEnabled(true);
}

void SignalBridge::deliver(int signal)
{
    // Takes the handler's own path: the first call writes to the pipe, and a later one ends the
    // process.
    onSignal(signal);
}

void SignalBridge::readPipe()
{
    char c = 0;
    // One byte per activation; a failed read emits nothing.
    if (::read(gPipe[0], &c, 1) != 1)
        return;
    emit received(static_cast<unsigned char>(c));
}

} // namespace platform::qt
