// SPDX-License-Identifier: MIT
// `noisebed play`: the main sound on the sound server with no window, until
// Ctrl-C or SIGTERM. Everything but the screens is the application's own: the
// desktop's services, the media manager and its engines, the one mixed output.
// A signal fades the mix out (at most 50 ms), lets the server play what it
// holds, and leaves with status 0. Without a sound server or an output device
// it says so in one line and leaves with status 2. While it plays the machine
// does not suspend on its own; a suspend the user asks for fades the sound out
// first, and the sound comes back after it (the power policy). Its terminal
// shows one status line (PlayStatusLine); the program's log goes to the journal.
#include "app/SeededRandom.h"
#include "app/Commands.h"
#include "app/DesktopServices.h"
#include "app/MediaControlsBridge.h"
#include "app/PlayOptions.h"
#include "app/PlayStatusLine.h"
#include "app/PowerPolicy.h"

#include "media/HXMM.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "platform/ProcessExit.h"
#include "platform/Random.h"
#include "platform/qt/AudioMixer.h"
#include "platform/qt/MprisService.h"
#include "platform/qt/PulseOutput.h"
#include "platform/qt/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The fade a signal starts, and how long the output may take to open or to play out.
constexpr auto kStopFade = std::chrono::milliseconds(40);
constexpr int kOpenTimeoutMs = 5000;
constexpr int kDrainTimeoutMs = 2000;

int fail(const std::string& message)
{
    std::fprintf(stderr, "noisebed play: %s\n", message.c_str());
    return 2;
}

// Leaves once the sleep timer has faded the sound out and stopped it.
class SleepTimerEnd : public SleepTimerListener {
public:
    explicit SleepTimerEnd(std::function<void()> ended) : ended_(std::move(ended)) {}
    void sleepTimerChanged() override {}
    void sleepTimerEnded() override { ended_(); }

private:
    std::function<void()> ended_;
};



// Signals reach the event loop through a socket pair: the handler only writes a byte.
int signalFds[2] = {-1, -1};

void onSignal(int signal)
{
    const char c = static_cast<char>(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(signalFds[1], &c, 1);
    errno = saved;
}

void catchSignals()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &sa, nullptr);
}

} // namespace

int runPlay(int argc, char** argv)
{
    app::PlayOptions o;
    if (std::optional<int> code = app::PlayOptions::parse(argc, argv, &o))
        return *code;

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0)
        return fail(std::string("cannot watch for signals: ") + std::strerror(errno));
    catchSignals();

    // Qt's own arguments are not this command's: it gets the program name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QStringLiteral("noisebed"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NOISEBED_VERSION));

    // A window already open plays instead: one stream, one set of media controls.
    if (platform::qt::SingleInstance::windowRunning()) {
        QString error;
        if (platform::qt::SingleInstance::askWindow(QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                    QStringLiteral("Play"), &error)) {
            std::puts("noisebed play: a noisebed window is open; it plays the sound instead");
            return 0;
        }
        // A window that does not answer is as good as none.
    }

    std::optional<SeededRandom> seeded;
    if (o.seed) {
        seeded = SeededRandom{*o.seed};
        platform::setRandomSource([&seeded] { return seeded->next(); });
    }

    // What fails before the sound starts is said in the one line below, not logged too.
    platform::LogSink logSink = platform::setLogSink([](const std::string&) {});
    DesktopServices desktop;
    platform::qt::AudioMixer* mixer = platform::qt::AudioMixer::existing();
    if (!mixer || !mixer->connectOutput()) {
        const std::string why = mixer ? mixer->output()->problem() : "the sound output cannot be made";
        HXMM::resetShared();
        leaveProcess(fail("no sound output: " + why));
    }

    platform::setLogSink(std::move(logSink));
    HXMM* mm = HXMM::get();
    PowerPolicy power(platform::services().power);
    mm->setVolumesRelation(static_cast<float>(o.balance));
    mm->start();

    // Wait for the stream to run, or to be refused (no output device), before
    // settling down to play.
    // processEvents() with a time limit never sleeps: it would spin until the
    // stream runs. Here each round sleeps until the server answers, and the
    // deadline's own timer wakes the last one.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(kOpenTimeoutMs);
    while (!mixer->outputPlaying() && mixer->problem().empty() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!mixer->outputPlaying()) {
        const std::string why = mixer->output()->problem();
        HXMM::resetShared();
        leaveProcess(fail("no sound output: " + (why.empty() ? std::string("the stream did not start") : why)));
    }

    // The stop: fade the mix, stop the engines once the fade is silent, let the
    // server play what it holds, leave. A second signal leaves at once.
    bool stopping = false;
    QElapsedTimer waited;
    std::optional<app::PlayStatusLine> status;
    QTimer poll;
    poll.setInterval(10);
    QSocketNotifier signalWatch(signalFds[0], QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, [&] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalFds[0], &c, 1);
        if (stopping) {
            if (status)
                status->clear();
            leaveProcess(130);
        }
        stopping = true;
        mixer->startFadeOut(kStopFade);
        waited.start();
        poll.start();
    });
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        // Silent in the mix, or no output to wait for.
        if (!mixer->isFadeComplete() && mixer->outputPlaying() && waited.elapsed() < kDrainTimeoutMs)
            return;
        poll.stop();
        mm->stop();
        mixer->output()->drain([] { QCoreApplication::exit(0); });
        QTimer::singleShot(kDrainTimeoutMs, &app, [] { QCoreApplication::exit(0); });
    });

    // The sleep timer, and the media controls: both end the way a signal does.
    SleepTimerEnd timerEnd([&] {
        mixer->output()->drain([] { QCoreApplication::exit(0); });
        QTimer::singleShot(kDrainTimeoutMs, &app, [] { QCoreApplication::exit(0); });
    });
    // Listeners first: a count started without any wakes only at its end, not at each second.
    status.emplace(mm);

    // A machine that may suspend in the night is the user's to know, not only the log's. The
    // login manager answers the locks' requests a moment after the start: look for a few seconds.
    QTimer powerWatch;
    int powerLooks = 0;
    bool powerSaid = false;
    auto lookAtPower = [&] {
        const platform::PowerManager* pm = platform::services().power;
        if (!powerSaid && pm && !pm->problem().empty()) {
            status->say(pm->problem());
            powerSaid = true;
        }
        if (powerSaid || ++powerLooks >= 25)
            powerWatch.stop();
    };
    QObject::connect(&powerWatch, &QTimer::timeout, &app, lookAtPower);
    powerWatch.start(200);
    lookAtPower();
    if (SleepTimer* timer = mm->sleepTimer(); timer && o.sleepTimer) {
        timer->addListener(&timerEnd);
        if (o.fade)
            timer->setFadeLength(*o.fade);
        timer->setLength(*o.sleepTimer);
    }
    platform::qt::MprisService mpris(false, QStringLiteral("io.github.noisebed.Noisebed"));
    MediaControlsBridge controls(mpris, nullptr, [] { onSignal(SIGTERM); });
    mpris.publish();

    const int exitStatus = QCoreApplication::exec();
    lookAtPower();
    powerWatch.stop();
    status.reset();
    if (SleepTimer* timer = mm->sleepTimer())
        timer->removeListener(&timerEnd);
    HXMM::resetShared();
    leaveProcess(exitStatus);
}
