// SPDX-License-Identifier: MIT
// The NIGHT view opening on an 8-hour night (28,800 seconds of levels) with
// 500 takes, all in the recordings: from making the screen, which finds and
// reads the night file, checks each take's file and loads the layout, to its
// first picture on the window. Goal: under 200 ms. Also what a screen reader
// costs that reads every mark's name. Runs offscreen on the desktop's file
// and resource services, with the store and the nights in a temporary folder.
#include "platform/ScopedServices.h"
#include "platform/qt/QtFileManager.h"
#include "platform/qt/QtResources.h"
#include "recorder/NightDataWriter.h"
#include "recorder/NightStore.h"
#include "ui/HXNightViewController.h"
#include "ui/kit/ViewController.h"
#include "ui/kit/Window.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kTakes = 500;
constexpr uint32_t kSeconds = 8 * 3600;

struct Night {
    Night()
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toLocal8Bit());
        NightData night;
        night.startMs = 1772920800000;
        night.utcOffsetSeconds = 3600;
        uint32_t noise = 1;
        for (uint32_t s = 0; s < kSeconds; ++s) {
            noise = noise * 1664525u + 1013904223u;
            night.points.push_back({s, int16_t(-560 + int(noise >> 28)), -565});
        }
        const std::string docs = files.documentsDirectory();
        char name[64];
        for (int i = 0; i < kTakes; ++i) {
            const uint32_t at = uint32_t(i) * (kSeconds / kTakes) + 7;
            std::snprintf(name, sizeof name, "record_2026_03_%02u_%02u_%02u_%02u.wav", 7 + (23 + at / 3600) / 24,
                          (23 + at / 3600) % 24, at / 60 % 60, at % 60);
            night.takes.push_back({at * 1000, 8000 + uint32_t(i % 20) * 1000, int16_t(-100 - i % 300), name});
            std::ofstream(docs + "/" + name) << "RIFF";
            for (uint32_t s = at; s < at + 8 && s < kSeconds; ++s)
                night.points[s].level = -150;
        }
        std::string why;
        if (!NightStore::makeFolder(&why)
            || !NightDataWriter::save(NightStore::unusedPath(NightStore::folder(), night.startMs, 3600), night, &why))
            std::fprintf(stderr, "night_view_bench: %s\n", why.c_str());
    }
    QTemporaryDir home;
    platform::qt::QtFileManager files;
    platform::qt::QtResources resources;
};

Night& night()
{
    static Night n;
    return n;
}

platform::Services services()
{
    platform::Services set;
    set.files = &night().files;
    set.resources = &night().resources;
    return set;
}

// One iteration: the screen made, shown and painted once.
void NightViewOpens(benchmark::State& state)
{
    platform::ScopedServices scope(services());
    ui::ViewController::setAnimationsEnabled(false);
    ui::Window window;
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        auto view = std::make_unique<HXNightViewController>(QStringLiteral("HXNightViewController"));
        window.setRootViewController(view.get());
        window.repaint();
        QApplication::processEvents();
        if (view->timeline()->takeCount() != kTakes) {
            state.SkipWithError("the night was not read whole");
            break;
        }
        state.PauseTiming();
        window.setRootViewController(nullptr);
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// One iteration: every mark's accessible name read once, as a screen reader walking the list does.
void NightMarksNamed(benchmark::State& state)
{
    platform::ScopedServices scope(services());
    ui::ViewController::setAnimationsEnabled(false);
    ui::Window window;
    auto view = std::make_unique<HXNightViewController>(QStringLiteral("HXNightViewController"));
    window.setRootViewController(view.get());
    window.show();
    QApplication::processEvents();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->timeline());
    size_t characters = 0;
    for (auto _ : state)
        for (int i = 0; i < list->childCount(); ++i)
            characters += size_t(list->child(i)->text(QAccessible::Name).size());
    benchmark::DoNotOptimize(characters);
    window.setRootViewController(nullptr);
}

} // namespace

BENCHMARK(NightViewOpens)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(NightMarksNamed)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("NOISEBED_RESOURCES"))
        qputenv("NOISEBED_RESOURCES", NOISEBED_SHARE);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    night();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
