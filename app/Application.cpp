// SPDX-License-Identifier: MIT
// The desktop application: checks there is a display to open a window on, makes
// the QApplication, installs the desktop's platform services and lets the
// application delegate build the user interface, then runs the event loop.
//
// One window per session: when another noisebed window holds the session bus
// name, this launch asks it to come to the front and leaves with 0 (waiting for
// it while it starts; taking over once it has ended, when it was ending). The window
// publishes the desktop media controls and keeps the remembered choices.
//
// However the window ends - closed, Quit from the media controls, or the
// session's end (SIGTERM, SIGINT, SIGHUP) - it ends the same way, with status 0:
// the main sound fades out and the server plays what it holds, the remembered
// choices are written, a RECORD take ends, LISTEN drains and keeps its take.
// A second signal while it ends leaves at once (SignalBridge).
#include "app/ApplicationIcon.h"
#include "app/ChoicesKeeper.h"
#include "app/Commands.h"
#include "app/MediaControlsBridge.h"
#include "app/WindowOptions.h"
#include "app/WindowSystem.h"
#include "app/HXAppDelegate.h"
#include "media/HXMM.h"
#include "app/DesktopServices.h"
#include "platform/Log.h"
#include "platform/qt/AudioMixer.h"
#include "platform/qt/MprisService.h"
#include "platform/qt/PulseOutput.h"
#include "platform/qt/SignalBridge.h"
#include "platform/qt/SingleInstance.h"
#include "ui/kit/LayoutError.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <csignal>

#include <optional>

#include <cstdio>
#include <cstdlib>
#include "platform/ProcessExit.h"

namespace {

// How long a second launch waits for a window that is starting or ending.
constexpr int kPatienceMs = 60000;

// The end's fade, as short as `play`'s, and how long the output may take to
// finish it and to play out what the server holds.
constexpr auto kEndFade = std::chrono::milliseconds(40);
constexpr int kEndFadeLimitMs = 300;
constexpr int kEndDrainLimitMs = 1000;

// The window is gone; the main sound (or a record's playback) fades out instead
// of being cut, and the server plays what it holds. The event loop runs
// meanwhile: the output is fed from it.
void fadeOutTheSound()
{
    HXMM* mm = HXMM::existing();
    platform::qt::AudioMixer* mixer = platform::qt::AudioMixer::existing();
    if (!mm || !mixer || !mixer->outputPlaying() || !(mm->isPlaying() || mm->isPlayingPlayback()))
        return;
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    mixer->startFadeOut(kEndFade);
    bool draining = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!draining) {
            if (!mixer->isFadeComplete() && mixer->outputPlaying() && waited.elapsed() < kEndFadeLimitMs)
                return;
            draining = true;
            waited.restart();
            mixer->output()->drain([guard = QPointer<QEventLoop>(&loop)] {
                if (guard)
                    guard->quit();
            });
        } else if (waited.elapsed() >= kEndDrainLimitMs) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

} // namespace

int runApplication(int argc, char** argv, const app::WindowOptions& options)
{
    // The toolkit aborts when it cannot reach its display: look first, and
    // name the platform found so the toolkit does not guess another.
    const app::WindowSystem system = app::WindowSystem::find();
    if (!system.problem.empty()) {
        std::fprintf(stderr, "noisebed: %s\n", system.problem.c_str());
        return 2;
    }
    const bool chosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!chosen)
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(system.platform));
    QApplication app(argc, argv);
    // Programs started from here (a browser for the about screen's links) choose their own.
    if (!chosen)
        qunsetenv("QT_QPA_PLATFORM");
    QApplication::setApplicationName(QStringLiteral("noisebed"));
    QApplication::setApplicationVersion(QStringLiteral(NOISEBED_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(app::kApplicationId));
    QApplication::setWindowIcon(app::applicationIcon());
    // From here on a signal waits in the pipe for the event loop, which ends the window as a close does.
    platform::qt::SignalBridge endSignals;
    if (!endSignals.isCatching())
        HXLog("%s", endSignals.problem());

    if (platform::qt::SingleInstance::claimWindow() == platform::qt::SingleInstance::Claim::Taken) {
        // The window may be starting or ending: raised once it answers, or this launch is the window once it ended.
        QString error;
        switch (platform::qt::SingleInstance::raiseOrWait(kPatienceMs, &error)) {
        case platform::qt::SingleInstance::Join::Raised:
            std::fputs("noisebed: already running; brought its window to the front\n", stdout);
            return 0;
        case platform::qt::SingleInstance::Join::Ours:
            break;
        case platform::qt::SingleInstance::Join::Failed:
            std::fprintf(stderr, "noisebed: already running, but its window did not answer: %s\n", qPrintable(error));
            return 1;
        }
    }

    DesktopServices desktop;
    int status = 0;
    {
        HXAppDelegate delegate;
        std::optional<ChoicesKeeper> choices;
        platform::qt::MprisService mpris(true, QString::fromLatin1(app::kApplicationId));
        std::optional<MediaControlsBridge> controls;
        try {
            // The remembered choices, then this run's options, before the screen shows them.
            HXMM::get();
            choices.emplace(RememberedChoices::defaultPath());
            if (SleepTimer* timer = HXMM::get()->sleepTimer()) {
                if (options.fade)
                    timer->setFadeLength(*options.fade);
                if (options.sleepTimer)
                    timer->setLength(*options.sleepTimer);
            }
            delegate.applicationDidFinishLaunchingWithOptions();
        } catch (const ui::LayoutError& e) {
            std::fprintf(stderr, "noisebed: %s\n", e.what());
            HXMM::resetShared();
            leaveProcess(1);
        }
        controls.emplace(
            mpris,
            [&delegate] {
                if (ui::Window* w = delegate.window()) {
                    w->showNormal();
                    w->raise();
                    w->activateWindow();
                }
            },
            [] { QApplication::quit(); });
        // The balance is remembered as soon as it is chosen, not only at the end.
        if (HXViewController* screen = delegate.viewController())
            QObject::connect(screen, &HXViewController::balanceChosen, screen, [&choices] {
                if (choices)
                    choices->save();
            });
        QObject::connect(&endSignals, &platform::qt::SignalBridge::received, &endSignals, [&delegate](int signal) {
            HXLog("%s: the window ends as when it is closed", signalName(signal));
            if (ui::Window* w = delegate.window())
                w->close();
            QApplication::exit(0);
        });
        mpris.publish();
        endSignals.watch();
        status = QApplication::exec();
        fadeOutTheSound();
        controls.reset();
        choices.reset();
    }
    // The engines go while the services they use still exist; a take in progress
    // is closed properly instead of being cut off by the process's end.
    HXMM::resetShared();
    leaveProcess(status);
}
