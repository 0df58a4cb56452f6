// SPDX-License-Identifier: MIT
// The desktop application: checks there is a display to open a window on, makes
// the QApplication, installs the desktop's platform services and lets the
// application delegate build the user interface, then runs the event loop.
#include "app/Commands.h"
#include "app/WindowOptions.h"
#include "app/WindowSystem.h"
#include "app/HXAppDelegate.h"
#include "media/HXMM.h"
#include "app/DesktopServices.h"
#include "platform/qt/QtResources.h"
#include "ui/kit/LayoutError.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include "platform/ProcessExit.h"

namespace {

constexpr const char* kAppId = "io.github.noisebed.Noisebed";

// The icon from the desktop's theme once installed; run from the build tree (or
// installed where the theme does not look), the file beside the program's other
// resources: share/noisebed -> share/icons/hicolor/..., in both places.
QIcon applicationIcon()
{
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(kAppId));
    if (!icon.isNull())
        return icon;
    const QString file = QString::fromStdString(platform::qt::QtResources::resourcesDirectory())
        + QStringLiteral("/../icons/hicolor/256x256/apps/") + QString::fromLatin1(kAppId) + QStringLiteral(".png");
    return QIcon(file);
}

} // namespace

int runApplication(int argc, char** argv, const app::WindowOptions& options)
{
    (void)options;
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
    QApplication::setDesktopFileName(QString::fromLatin1(kAppId));
    QApplication::setWindowIcon(applicationIcon());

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
