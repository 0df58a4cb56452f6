// SPDX-License-Identifier: MIT
// Renders noisebed's screens offscreen into PNG files, the way a user sees them:
// the real application delegate, screens, media manager and desktop audio (run
// it against a sound server, `make screenshots` starts a private one). The
// recordings store is seeded with a few takes of fixed names so the pictures
// are the same on every run.
//
//   noisebed_screenshots OUTPUT_DIR
#include "app/HXAppDelegate.h"
#include "media/HXMM.h"
#include "platform/Services.h"
#include "app/DesktopServices.h"
#include "ui/HXRecordsViewController.h"
#include "ui/kit/LayoutError.h"
#include "ui/kit/ViewController.h"
#include "ui/kit/Window.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include "platform/ProcessExit.h"

namespace {

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Half a second of silence in the recorder's own format (2 channels, 8000 Hz, 16 bit).
bool writeSilentTake(const QString& path)
{
    const quint32 frames = 4000, channels = 2, rate = 8000, bytesPerFrame = channels * 2;
    const quint32 dataBytes = frames * bytesPerFrame;
    QByteArray wav;
    auto u32 = [&wav](quint32 v) { for (int i = 0; i < 4; ++i) wav.append(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&wav](quint16 v) { wav.append(char(v & 0xff)); wav.append(char(v >> 8)); };
    wav.append("RIFF");
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(rate);
    u32(rate * bytesPerFrame);
    u16(quint16(bytesPerFrame));
    u16(16);
    wav.append("data");
    u32(dataBytes);
    wav.append(QByteArray(int(dataBytes), '\0'));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

bool shoot(QWidget* window, const QDir& out, const char* name)
{
    runFor(50); // let pending paints and layout settle
    const QString path = out.filePath(QString::fromLatin1(name));
    if (!window->grab().save(path, "PNG")) {
        std::fprintf(stderr, "noisebed_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: noisebed_screenshots OUTPUT_DIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("NOISEBED_RESOURCES"))
        qputenv("NOISEBED_RESOURCES", NOISEBED_BUILD_SHARE);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("noisebed"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "noisebed_screenshots: cannot make %s\n", argv[1]);
        return 1;
    }
    ui::ViewController::setAnimationsEnabled(false);

    DesktopServices desktop;
    const QDir store(QString::fromStdString(HXMM::documentsDirectory()));
    const char* takes[] = {"record_2015_03_07_09_00_00.wav", "record_2015_03_07_14_05_09.wav",
                           "record_2015_03_08_22_41_17.wav", "record_2015_03_09_07_12_45.wav"};
    for (const char* take : takes) {
        if (!writeSilentTake(store.filePath(QString::fromLatin1(take)))) {
            std::fprintf(stderr, "noisebed_screenshots: cannot write a take into %s\n", qPrintable(store.path()));
            return 1;
        }
    }

    bool ok = true;
    {
        HXAppDelegate delegate;
        try {
            delegate.applicationDidFinishLaunchingWithOptions();
        } catch (const ui::LayoutError& e) {
            std::fprintf(stderr, "noisebed_screenshots: %s\n", e.what());
            HXMM::resetShared();
            return 1;
        }
        QWidget* window = delegate.window();
        // The pictures show the layouts at their own size, whatever the offscreen screen's size made the window.
        window->resize(ui::Window::designSize());
        HXViewController* main = delegate.viewController();
        ok &= shoot(window, out, "screenshot-main-stopped.png");

        main->buttonStartStop()->click();
        runFor(300);
        ok &= shoot(window, out, "screenshot-main-playing.png");

        main->buttonRecord()->click();
        runFor(300);
        ok &= shoot(window, out, "screenshot-main-recording.png");
        main->buttonRecord()->click();
        main->buttonStartStop()->click();
        runFor(300);
        // The fresh take is named after today; keep only the fixed ones in the pictures.
        HXMM* mm = HXMM::get();
        const std::string fresh = mm->getPlaybackUrl().path();
        const std::string freshName = fresh.substr(fresh.rfind('/') + 1);
        main->recordsControllerOnDelete(freshName);
        main->recordsControllerOnRecordSelected(takes[1]);
        main->recordsControllerEnded();

        main->buttonRecordsClicked(nullptr);
        auto* records = dynamic_cast<HXRecordsViewController*>(main->presentedViewController());
        ok &= records != nullptr && shoot(window, out, "screenshot-records.png");
        if (records) {
            records->tbDeleteClicked(nullptr);
            ok &= shoot(window, out, "screenshot-records-edit.png");
            records->tbCancelClicked(nullptr);
        }
        runFor(50);
        main->buttonAboutTouchedUp(nullptr);
        ok &= shoot(window, out, "screenshot-about.png");
        main->dismissViewControllerAnimated(false);
        runFor(50);
    }
    HXMM::resetShared();
    leaveProcess(ok ? 0 : 1);
}
