// SPDX-License-Identifier: MIT
// Renders noisebed's screens offscreen into PNG files, the way a user sees them:
// the real application delegate, screens, media manager and desktop audio (run
// it against a sound server, `make screenshots` starts a private one). The
// recordings store is seeded with a few takes of fixed names so the pictures
// are the same on every run; the NIGHT view shows a night made up here, eight
// hours of a quiet bedroom with a few sounds, and their takes.
//
//   noisebed_screenshots OUTPUT_DIR
#include "app/HXAppDelegate.h"
#include "media/HXMM.h"
#include "platform/Services.h"
#include "app/DesktopServices.h"
#include "recorder/NightDataWriter.h"
#include "recorder/NightStore.h"
#include "ui/HXNightViewController.h"
#include "ui/HXRecordsViewController.h"
#include "ui/kit/ColorScheme.h"
#include "ui/kit/LayoutError.h"
#include "ui/kit/ViewController.h"
#include "ui/kit/Window.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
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

// Eight hours from 23:00: the room's floor drifting around -58 dBFS, a few sounds with their takes.
NightData syntheticNight(const QDir& store)
{
    NightData night;
    night.startMs = 1425855600000; // 2015-03-08 23:00:00 UTC
    night.utcOffsetSeconds = 0;
    const uint32_t seconds = 8 * 3600;
    uint32_t noise = 12345;
    auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return double(noise >> 8) / 16777216.0;
    };
    std::vector<double> level(seconds);
    for (uint32_t s = 0; s < seconds; ++s)
        level[s] = -58.0 + 3.0 * std::sin(s / 2400.0) + 4.0 * next() * next();
    struct Sound {
        uint32_t at;
        uint32_t length;
        double db;
    };
    std::vector<Sound> sounds = {{1500, 4, -31}, {5400, 9, -24}, {9000, 3, -20}, {12630, 2, -14}, {17820, 5, -27},
                                 {22400, 7, -22}, {26100, 3, -29}};
    for (uint32_t at = 10800; at < 12000; at += 95) // a while of snoring
        sounds.push_back({at, 3, -34 + 4 * next()});
    std::sort(sounds.begin(), sounds.end(), [](const Sound& a, const Sound& b) { return a.at < b.at; });
    for (const Sound& sound : sounds) {
        for (uint32_t s = sound.at; s < sound.at + sound.length; ++s)
            level[s] = std::max(level[s], sound.db - 3.0 * next());
        // Takes close one after another merge, as the detector's hang makes them.
        const uint32_t start = sound.at - 2;
        if (!night.takes.empty() && night.takes.back().startMs / 1000 + night.takes.back().lengthMs / 1000 >= start) {
            night.takes.back().lengthMs = (sound.at + sound.length + 4) * 1000 - night.takes.back().startMs;
            night.takes.back().peak = std::max(night.takes.back().peak, NightData::tenths(sound.db + 6));
            continue;
        }
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(night.startMs + qint64(start) * 1000, Qt::UTC);
        const QString name = QStringLiteral("record_") + when.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss")) + ".wav";
        night.takes.push_back({start * 1000, (sound.length + 6) * 1000, NightData::tenths(sound.db + 6), name.toStdString()});
    }
    for (uint32_t s = 0; s < seconds; ++s) {
        const double floor = -58.5 + 3.0 * std::sin(s / 2400.0);
        night.points.push_back({s, NightData::tenths(level[s]), NightData::tenths(floor)});
    }
    for (const NightTake& t : night.takes)
        writeSilentTake(store.filePath(QString::fromStdString(t.name)));
    return night;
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

        // The NIGHT view on a night of its own, with a take chosen as the keyboard chooses it.
        std::string why;
        const NightData night = syntheticNight(store);
        if (!NightStore::makeFolder(&why)
            || !NightDataWriter::save(NightStore::unusedPath(NightStore::folder(), night.startMs, 0), night, &why)) {
            std::fprintf(stderr, "noisebed_screenshots: %s\n", why.c_str());
            ok = false;
        }
        // As it looks in a dark bedroom, whatever this machine's palette is.
        ui::ColorScheme::shared()->setPreference(ui::ColorScheme::Preference::PreferDark);
        main->buttonNightClicked(nullptr);
        if (auto* view = dynamic_cast<HXNightViewController*>(main->presentedViewController())) {
            view->timeline()->setFocus();
            view->timeline()->setCurrentTake(3);
            ok &= shoot(window, out, "screenshot-night.png");
        } else {
            ok = false;
        }
        main->dismissViewControllerAnimated(false);
        ui::ColorScheme::shared()->setPreference(ui::ColorScheme::Preference::Unknown);
        runFor(50);
    }
    HXMM::resetShared();
    leaveProcess(ok ? 0 : 1);
}
