// SPDX-License-Identifier: MIT
// The desktop application: checks there is a display to open a window on, makes
// the QApplication, installs the desktop's platform services and lets the
// application delegate build the user interface, then runs the event loop.
//
// One window per session: when another noisebed window holds the session bus
// name, this launch asks it to come to the front and leaves with 0. The window
// publishes the desktop media controls and keeps the remembered choices.
#include "app/ApplicationIcon.h"
#include "app/ChoicesKeeper.h"
#include "app/Commands.h"
#include "app/MediaControlsBridge.h"
#include "app/WindowOptions.h"
#include "app/WindowSystem.h"
#include "app/HXAppDelegate.h"
#include "media/HXMM.h"
#include "app/DesktopServices.h"
#include "platform/qt/MprisService.h"
#include "platform/qt/SingleInstance.h"
#include "ui/kit/LayoutError.h"

#include <QApplication>
#include <QThread>

#include <optional>

#include <cstdio>
#include <cstdlib>
#include "platform/ProcessExit.h"

namespace {

// Asks the window that holds the name to come to the front. The first window
// takes its name a moment before its object answers: a few tries cover that.
int raiseRunningWindow()
{
    QString error;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (platform::qt::SingleInstance::askWindow(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"),
                                                    &error)) {
            std::fputs("noisebed: already running; brought its window to the front\n", stdout);
            return 0;
        }
        QThread::msleep(100);
    }
    std::fprintf(stderr, "noisebed: already running, but its window did not answer: %s\n", qPrintable(error));
    return 1;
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

    if (platform::qt::SingleInstance::claimWindow() == platform::qt::SingleInstance::Claim::Taken)
        return raiseRunningWindow();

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
        mpris.publish();
        status = QApplication::exec();
        controls.reset();
        choices.reset();
    }
    // The engines go while the services they use still exist; a take in progress
    // is closed properly instead of being cut off by the process's end.
    HXMM::resetShared();
    leaveProcess(status);
}
