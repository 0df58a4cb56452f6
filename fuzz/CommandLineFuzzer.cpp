// SPDX-License-Identifier: MIT
// Any bytes as a command line: the first byte picks the command (render, play,
// the window's own options, detect, clean, or a first word of the bytes' own),
// the rest is the arguments, split at NUL bytes. Options are read through the
// same functions the commands call; what they accept is in range, and a
// mistake is an exit status of 2. The whole line then goes through the
// executable's command table (runCommandLine, as `noisebed WORD ARGS...`): a
// line its command's reader stops (--help, a mistake) gets the same status
// there, and an unknown word gets 2. detect and clean run for real, through
// the table, in a folder of their own holding a short night with one sound in
// it ("night.wav"), what was played meanwhile ("played.wav") and a folder for
// the takes ("takes"); arguments naming anything outside that folder are
// skipped. render and play are not run (they would play or render minutes of
// sound), nor the window.
#include "fuzz/Fault.h"
#include "app/CommandLine.h"
#include "app/CommandParser.h"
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

using fuzz::fault;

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

constexpr uint32_t kRate = 8000;

std::string wavHeader(uint32_t frames, uint16_t channels)
{
    std::string wav = "RIFF";
    put32(wav, 36 + frames * 2 * channels);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, channels);
    put32(wav, kRate);
    put32(wav, kRate * 2 * channels);
    put16(wav, uint16_t(2 * channels));
    put16(wav, 16);
    wav += "data";
    put32(wav, frames * 2 * channels);
    return wav;
}

double played(uint32_t i)
{
    return 20000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate) * std::sin(M_PI * i / kRate);
}

// What was played: a second of a swelling tone, mono.
std::string tone()
{
    std::string wav = wavHeader(kRate, 1);
    for (uint32_t i = 0; i < kRate; ++i)
        put16(wav, uint16_t(int16_t(played(i))));
    return wav;
}

// Three seconds at 8 kHz, 2 channels: a quiet hiss, with the played tone heard a second in.
std::string night()
{
    constexpr uint32_t kFrames = 3 * kRate;
    std::string wav = wavHeader(kFrames, 2);
    uint32_t noise = 1;
    for (uint32_t i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double echo = i >= kRate && i < 2 * kRate ? 0.5 * played(i - kRate) : 0.0;
        const auto s = int16_t(echo + double(int32_t(noise >> 16) % 60 - 30));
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

// The line as `noisebed WORD ARGS...` (argv[0] of a command line is its word) through the command table.
int throughTable(int argc, char** argv)
{
    std::vector<char*> line {const_cast<char*>("noisebed")};
    line.insert(line.end(), argv, argv + argc);
    line.push_back(nullptr);
    return runCommandLine(argc + 1, line.data());
}

// A line its reader stopped with a status must stop with the same status through the table.
void checkSameThroughTable(const char* name, int status, int argc, char** argv)
{
    const int table = throughTable(argc, argv);
    if (table != status)
        fault(std::string(name) + ": exit status " + std::to_string(status) + " from its reader, "
              + std::to_string(table) + " through the command table");
}

void checkRender(int argc, char** argv)
{
    app::RenderOptions o;
    const auto status = app::RenderOptions::parse(argc, argv, &o);
    if (status) {
        if (*status != 0 && *status != 2)
            fault("render: exit status " + std::to_string(*status));
        checkSameThroughTable("render", *status, argc, argv);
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
        checkSameThroughTable("play", *status, argc, argv);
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
        // The table takes a first argument that is not an option as a command's name.
        if (argc < 2 || argv[1][0] == '-')
            checkSameThroughTable("window", *status, argc - 1, argv + 1);
        return;
    }
    const std::optional<app::WindowOptions> o = app::WindowOptions::read(parser);
    if (parser.isSet(QStringLiteral("version")) && argc > 1 && argv[1][0] == '-')
        checkSameThroughTable("window", 0, argc - 1, argv + 1);
    else if (!o && argc > 1 && argv[1][0] == '-')
        checkSameThroughTable("window", 2, argc - 1, argv + 1);
    if (o
        && ((o->sleepTimer && (*o->sleepTimer < std::chrono::seconds(1) || *o->sleepTimer > std::chrono::hours(24)))
            || (o->fade && (*o->fade < std::chrono::seconds(0) || *o->fade > std::chrono::minutes(10)))))
        fault("window: options accepted out of range");
}

// A first word of the line's own: a command's name is that command's line (read above); any other word that
// is not an option is an unknown command, status 2.
void checkWord(int argc, char** argv)
{
    if (argc < 1 || argv[0][0] == '-' || argv[0][0] == '\0')
        return;
    for (const char* known : {"render", "play", "detect", "clean"})
        if (std::string(argv[0]) == known)
            return;
    checkSameThroughTable("an unknown command", 2, argc, argv);
}

// detect or clean over the folder's files, through the table; only exit statuses 0, 1 and 2 (130 needs a signal).
void checkFileCommand(const char* name, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.find('/') != std::string::npos || arg == "..")
            return;
    }
    const std::string night = fuzz::ScratchFolder::read("night.wav");
    const int status = throughTable(argc, argv);
    if (status != 0 && status != 1 && status != 2)
        fault(std::string(name) + ": exit status " + std::to_string(status));
    if (fuzz::ScratchFolder::read("night.wav") != night)
        fault(std::string(name) + ": the input was changed");
    // Back to the two files and an empty folder of takes for the next run.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(detectFolder(), ec)) {
        const std::string file = entry.path().filename().string();
        if (file != "night.wav" && file != "played.wav" && file != "takes")
            fs::remove_all(entry.path(), ec);
    }
    fs::create_directories(detectFolder() / "takes", ec);
    fuzz::ScratchFolder::write("detect/night.wav", reinterpret_cast<const uint8_t*>(night.data()), night.size());
    for (const auto& entry : fs::directory_iterator(detectFolder() / "takes", ec))
        fs::remove_all(entry.path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string wav = night();
    const std::string played = tone();
    detectFolder() = fs::path(fuzz::ScratchFolder::path()) / "detect";
    fs::create_directories(detectFolder() / "takes");
    fuzz::ScratchFolder::write("detect/night.wav", reinterpret_cast<const uint8_t*>(wav.data()), wav.size());
    fuzz::ScratchFolder::write("detect/played.wav", reinterpret_cast<const uint8_t*>(played.data()), played.size());
    if (::chdir(detectFolder().c_str()) != 0)
        fault("cannot enter " + detectFolder().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kNames[] = {"render", "play", "noisebed", "detect", "clean", nullptr};
    const int which = data[0] % 6;
    std::vector<std::string> args;
    if (kNames[which])
        args.push_back(kNames[which]);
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
    if (args.empty() || args.size() > kMostArguments + 1)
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
    case 3: checkFileCommand("detect", argc, argv.data()); break;
    case 4: checkFileCommand("clean", argc, argv.data()); break;
    default: checkWord(argc, argv.data()); break;
    }
    return 0;
}
