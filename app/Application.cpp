// SPDX-License-Identifier: MIT
// The desktop application: checks there is a display to open a window on, makes
// the QApplication, installs the desktop's platform services and lets the
// application delegate build the user interface, then runs the event loop.
#include "app/Commands.h"
#include "app/HXAppDelegate.h"
#include "media/HXMM.h"
#include "app/DesktopServices.h"
#include "ui/kit/LayoutError.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include "platform/ProcessExit.h"

namespace {

bool hasDisplay()
{
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int runApplication(int argc, char** argv)
{
    if (!hasDisplay()) {
        std::fputs("noisebed: needs a graphical session (no DISPLAY or WAYLAND_DISPLAY is set); "
                   "to make the sound without a window, use `noisebed render`\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("noisebed"));
    QApplication::setApplicationVersion(QStringLiteral(NOISEBED_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("io.github.noisebed.Noisebed"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.noisebed.Noisebed")));

    DesktopServices desktop;
    int status = 0;
    {
        HXAppDelegate delegate;
        try {
            delegate.applicationDidFinishLaunchingWithOptions();
        } catch (const ui::LayoutError& e) {
            std::fprintf(stderr, "noisebed: %s\n", e.what());
            HXMM::resetShared();
            leaveProcess(1);
        }
        status = QApplication::exec();
    }
    // The engines go while the services they use still exist; a take in progress
    // is closed properly instead of being cut off by the process's end.
    HXMM::resetShared();
    leaveProcess(status);
}
