// SPDX-License-Identifier: MIT
// The records browser over a store of 10,000 takes: how long entering and
// leaving edit mode take (each with the repaint it causes), and how much memory
// the list and edit mode hold. Goals: each switch under 100 ms; edit mode within
// 20 MB of the list alone. Runs offscreen on the desktop's file and resource
// services, with the store in a temporary folder.
#include "platform/ScopedServices.h"
#include "platform/qt/QtFileManager.h"
#include "platform/qt/QtResources.h"
#include "ui/HXRecordsViewController.h"
#include "ui/kit/ViewController.h"
#include "ui/kit/Window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kTakes = 10000;

// Resident memory in bytes.
double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

struct Store {
    Store()
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        const std::string docs = files.documentsDirectory();
        char name[64];
        for (int i = 0; i < kTakes; ++i) {
            std::snprintf(name, sizeof name, "record_%04d_%02d_%02d_%02d_%02d_%02d.wav", 2000 + i / 3000,
                          1 + i / 250 % 12, 1 + i / 10 % 25, i % 24, i % 60, (i * 7) % 60);
            const std::string path = docs + "/" + name;
            std::ofstream(path) << "RIFF";
            // Sparse: lengths for the rows to tell, without gigabytes on disk.
            std::filesystem::resize_file(path, 44 + 32000 * (i % 30));
        }
    }
    QTemporaryDir home;
    platform::qt::QtFileManager files;
    platform::qt::QtResources resources;
};

void RecordsEditMode(benchmark::State& state)
{
    static Store store;
    platform::Services set;
    set.files = &store.files;
    set.resources = &store.resources;
    platform::ScopedServices scope(set);
    ui::ViewController::setAnimationsEnabled(false);

    const double before = residentBytes();
    ui::Window window;
    auto records = std::make_unique<HXRecordsViewController>(QStringLiteral("HXRecordsViewController"), "");
    window.setRootViewController(records.get());
    window.show();
    QApplication::processEvents();
    const double list = residentBytes();
    if (records->recordsTable()->rowCount() != kTakes) {
        state.SkipWithError("the store was not listed whole");
        return;
    }

    double editing = list;
    for (auto _ : state) {
        records->tbDeleteClicked(nullptr);
        window.repaint();
        QApplication::processEvents();
        editing = std::max(editing, residentBytes());
        records->tbDeleteClicked(nullptr);
        window.repaint();
        QApplication::processEvents();
    }
    state.counters["list_MB"] = (list - before) / 1e6;
    state.counters["edit_over_list_MB"] = (editing - list) / 1e6;
    state.counters["after_MB"] = (residentBytes() - list) / 1e6;
    window.setRootViewController(nullptr);
}

} // namespace

// One iteration enters and leaves edit mode, each with its repaint.
BENCHMARK(RecordsEditMode)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("NOISEBED_RESOURCES"))
        qputenv("NOISEBED_RESOURCES", NOISEBED_SHARE);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
