// SPDX-License-Identifier: MIT
// Renders noisebed's screens offscreen into PNG files, the way a user sees them:
// the real application delegate, screens, media manager and desktop audio (run
// it against a sound server, `make screenshots` starts a private one). The
// recordings store is seeded with a few takes of fixed names, their sounds made
// here (snoring, talking, knocks, rain), so the records list shows real lengths
// and level strips and the pictures are the same on every run; the NIGHT view
// shows a night made up here, eight hours of a quiet bedroom with a few
// sounds, and their takes.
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

#include "ui/TakeStripCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>
#include "platform/ProcessExit.h"

namespace {

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The sound of a take, made here: a value in -1..1 for each moment (seconds from its start).
using Sound = std::function<float(double)>;

// A take in the recorder's own format (2 channels, 8000 Hz, 16 bit), `seconds` of `sound`.
bool writeTake(const QString& path, double seconds, const Sound& sound)
{
    const quint32 channels = 2, rate = 8000, bytesPerFrame = channels * 2;
    const auto frames = static_cast<quint32>(seconds * rate);
    const quint32 dataBytes = frames * bytesPerFrame;
    QByteArray wav;
    wav.reserve(int(44 + dataBytes));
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
    for (quint32 i = 0; i < frames; ++i) {
        const float v = std::clamp(sound(double(i) / rate), -1.0f, 1.0f);
        const auto sample = static_cast<qint16>(std::lrint(v * 32767.0f));
        u16(quint16(sample));
        u16(quint16(sample));
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

// The same hiss on every run: the pictures do not change unless the screens do.
class Hiss {
public:
    explicit Hiss(uint32_t seed) : state_(seed) {}
    float operator()()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return float(state_ >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state_;
};

constexpr double kTwoPi = 6.283185307179586;

// Snoring: a low rumble on each breath in, every 3.6 s, over the room's hiss.
Sound snoring()
{
    return [hiss = Hiss(1)](double t) mutable {
        const double phase = std::fmod(t, 3.6);
        const double breath = phase < 1.4 ? std::pow(std::sin(M_PI * phase / 1.4), 2) : 0.0;
        const double rumble = std::sin(kTwoPi * 90 * t) * (0.6 + 0.4 * std::sin(kTwoPi * 31 * t)) + 0.4 * hiss();
        return float(0.02 * hiss() + 0.7 * breath * rumble);
    };
}

// Talking in one's sleep: syllables four times a second, in phrases with pauses, louder and softer.
Sound talking()
{
    return [hiss = Hiss(2)](double t) mutable {
        const double syllables = std::max(0.0, std::sin(kTwoPi * 4 * t));
        const double phrase = std::fmod(t, 7.0) < 4.5 ? 1.0 : 0.0;
        const double swell = 0.35 + 0.65 * std::pow(std::sin(M_PI * t / 61.0), 2) * (0.6 + 0.4 * std::sin(kTwoPi * 0.11 * t));
        const double voice = std::sin(kTwoPi * (140 + 20 * std::sin(kTwoPi * 3 * t)) * t) + 0.5 * std::sin(kTwoPi * 280 * t);
        return float(0.015 * hiss() + 0.5 * syllables * phrase * swell * voice);
    };
}

// Three knocks at the door, then the room again.
Sound knocking()
{
    return [hiss = Hiss(3)](double t) mutable {
        double v = 0.01 * hiss();
        for (double at : {0.9, 1.25, 1.6})
            if (t >= at)
                v += 0.9 * std::exp(-(t - at) * 35) * hiss();
        return float(v);
    };
}

// Rain on the window: a steady patter that swells and fades.
Sound rain()
{
    return [hiss = Hiss(4)](double t) mutable {
        const double swell = 0.02 + 0.6 * std::pow(std::sin(M_PI * t / 35.0), 4);
        const double drop = hiss() > 0.995f ? 0.5 : 0.0;
        return float(swell * 0.4 * hiss() + drop * hiss());
    };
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
        writeTake(store.filePath(QString::fromStdString(t.name)), 0.5, [](double) { return 0.0f; });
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
    const struct {
        const char* name;
        double seconds;
        Sound sound;
    } seeded[] = {
        {"record_2015_03_07_09_00_00.wav", 12.4, snoring()},
        {"record_2015_03_07_14_05_09.wav", 61.2, talking()},
        {"record_2015_03_08_22_41_17.wav", 4.2, knocking()},
        {"record_2015_03_09_07_12_45.wav", 35.3, rain()},
    };
    const char* takes[] = {seeded[0].name, seeded[1].name, seeded[2].name, seeded[3].name};
    for (const auto& take : seeded) {
        if (!writeTake(store.filePath(QString::fromLatin1(take.name)), take.seconds, take.sound)) {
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
        // The strips are measured off the main thread once a row asks: let the rows ask, then wait for them.
        runFor(50);
        TakeStripCache::shared()->waitForDone();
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
