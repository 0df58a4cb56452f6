// SPDX-License-Identifier: MIT
// Any bytes as a command line: the first byte picks what reads it (render's,
// play's and the window's options, or the whole of `noisebed detect`), the
// rest is the arguments, split at NUL bytes. Options are read through the same
// functions the commands call; what they accept is in range, and a mistake is
// an exit status of 2. detect runs for real in a folder of its own holding a
// short night with one sound in it ("night.wav") and a folder for the takes
// ("takes"); arguments naming anything outside that folder are skipped.
#include "app/CommandParser.h"
#include "app/Commands.h"
#include "app/PlayOptions.h"
#include "app/RenderOptions.h"
#include "app/WindowOptions.h"
#include "fuzz/ScratchFolder.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMostArguments = 12;

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void put16(std::string& s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

void put32(std::string& s, uint32_t v)
{
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}

// Three seconds at 8 kHz, 2 channels: a quiet hiss with a loud second in the middle.
std::string night()
{
    constexpr uint32_t kRate = 8000;
    constexpr uint32_t kFrames = 3 * kRate;
    std::string wav = "RIFF";
    put32(wav, 36 + kFrames * 4);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 2);
    put32(wav, kRate);
    put32(wav, kRate * 4);
    put16(wav, 4);
    put16(wav, 16);
    wav += "data";
    put32(wav, kFrames * 4);
    uint32_t noise = 1;
    for (uint32_t i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const bool loud = i >= kRate && i < 2 * kRate;
        const double tone = loud ? 20000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate) : 0.0;
        const auto s = int16_t(tone + double(int32_t(noise >> 16) % 60 - 30));
        put16(wav, uint16_t(s));
        put16(wav, uint16_t(s));
    }
    return wav;
}

fs::path& detectFolder()
{
    static fs::path folder;
    return folder;
}

void checkRender(int argc, char** argv)
{
    app::RenderOptions o;
    const auto status = app::RenderOptions::parse(argc, argv, &o);
    if (status) {
        if (*status != 0 && *status != 2)
            fault("render: exit status " + std::to_string(*status));
        return;
    }
    if (!std::isfinite(o.seconds) || o.seconds < 0 || o.output.empty() || !(o.balance >= -1 && o.balance <= 1)
        || o.fadeOut.count() < 0 || double(o.fadeOut.count()) > o.seconds * 1000.0)
        fault("render: options accepted out of range");
}

void checkPlay(int argc, char** argv)
{
    app::PlayOptions o;
    const auto status = app::PlayOptions::parse(argc, argv, &o);
    if (status) {
        if (*status != 0 && *status != 2)
            fault("play: exit status " + std::to_string(*status));
        return;
    }
    if (!(o.balance >= -1 && o.balance <= 1) || (o.sleepTimer && *o.sleepTimer < std::chrono::seconds(1))
        || (o.sleepTimer && *o.sleepTimer > std::chrono::hours(24))
        || (o.fade && (*o.fade < std::chrono::seconds(0) || *o.fade > std::chrono::minutes(10))))
        fault("play: options accepted out of range");
}

// The window's own options, read as runCommandLine reads them.
void checkWindow(int argc, char** argv)
{
    app::CommandParser parser("noisebed", "Usage: noisebed [--help] [--version]\n", "help\n");
    parser.addOption({QStringLiteral("version")});
    app::WindowOptions::declare(parser);
    if (const auto status = parser.parse(argc, argv)) {
        if (*status != 0 && *status != 2)
            fault("window: exit status " + std::to_string(*status));
        return;
    }
    const std::optional<app::WindowOptions> o = app::WindowOptions::read(parser);
    if (o
        && ((o->sleepTimer && (*o->sleepTimer < std::chrono::seconds(1) || *o->sleepTimer > std::chrono::hours(24)))
            || (o->fade && (*o->fade < std::chrono::seconds(0) || *o->fade > std::chrono::minutes(10)))))
        fault("window: options accepted out of range");
}

void checkDetect(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.find('/') != std::string::npos || arg == "..")
            return;
    }
    const int status = runDetect(argc, argv);
    if (status != 0 && status != 1 && status != 2)
        fault("detect: exit status " + std::to_string(status));
    // Back to the night and an empty folder of takes for the next run.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(detectFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "night.wav" && name != "takes")
            fs::remove_all(entry.path(), ec);
    }
    for (const auto& entry : fs::directory_iterator(detectFolder() / "takes", ec))
        fs::remove_all(entry.path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string wav = night();
    detectFolder() = fs::path(fuzz::ScratchFolder::path()) / "detect";
    fs::create_directories(detectFolder() / "takes");
    fuzz::ScratchFolder::write("detect/night.wav", reinterpret_cast<const uint8_t*>(wav.data()), wav.size());
    if (::chdir(detectFolder().c_str()) != 0)
        fault("cannot enter " + detectFolder().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kNames[] = {"render", "play", "noisebed", "detect"};
    const int which = data[0] % 4;
    std::vector<std::string> args{kNames[which]};
    std::string current;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    if (size > 1)
        args.push_back(current);
    if (args.size() > kMostArguments + 1)
        return 0;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = int(args.size());
    switch (which) {
    case 0: checkRender(argc, argv.data()); break;
    case 1: checkPlay(argc, argv.data()); break;
    case 2: checkWindow(argc, argv.data()); break;
    default: checkDetect(argc, argv.data()); break;
    }
    return 0;
}
