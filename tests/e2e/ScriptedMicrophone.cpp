// SPDX-License-Identifier: MIT
#include "tests/e2e/ScriptedMicrophone.h"

#include <QProcess>

#include <chrono>
#include <cmath>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace e2e {

namespace {

// ok is true only when pactl finished within 10 s, normally, with status 0. For load-module, the
// trimmed output is the module's index, which stop() later unloads.
QString pactl(const QStringList& args, bool* ok)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    *ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace

ScriptedMicrophone::~ScriptedMicrophone()
{
    stop();
}

bool ScriptedMicrophone::start(const std::filesystem::path& folder, std::string* why)
{
    // The pid makes the source name unique to this test process.
    name_ = "e2e_mic_" + std::to_string(::getpid());
    const std::filesystem::path fifo = folder / "microphone";
    bool ok = false;
    module_ = pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                     QString::fromStdString("source_name=" + name_), QString::fromStdString("file=" + fifo.string()),
                     QStringLiteral("format=s16le"), QStringLiteral("rate=8000"), QStringLiteral("channels=2")},
                    &ok)
                  .toStdString();
    if (!ok) {
        *why = "the test sound server did not take a pipe source";
        // This is cleared so that stop() never unloads a module that did not load.
        module_.clear();
        return false;
    }
    // The server holds the pipe open for reading: this open does not wait.
    fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        *why = "the pipe source's pipe cannot be opened";
        // stop() unloads the module loaded above. The thread has not started yet, so the join is
        // skipped.
        stop();
        return false;
    }
    // This is reset before the thread starts so that start() works again after stop().
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void ScriptedMicrophone::stop()
{
    // This is set before the join, so run() ends after the block in progress.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!module_.empty()) {
        bool ok = false;
        pactl({QStringLiteral("unload-module"), QString::fromStdString(module_)}, &ok);
        module_.clear();
    }
}

void ScriptedMicrophone::run()
{
    using Clock = std::chrono::steady_clock;
    // A block is 400 frames, and each frame is written as two identical samples.
    constexpr int kBlock = kRate / 20; // 50 ms
    const Clock::time_point began = Clock::now();
    std::vector<short> block(2 * kBlock);
    // A fixed seed makes the xorshift noise the same on every run.
    std::uint64_t state = 42;
    std::int64_t n = 0;
    while (!stopping_) {
        const double freq = tone_;
        for (int i = 0; i < kBlock; ++i, ++n) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // The top 53 bits map to [0,1), then to [-1,1), scaled to ±0.003.
            double x = 0.003 * (double(state >> 11) / double(1ULL << 53) * 2.0 - 1.0);
            if (freq > 0)
                x += 0.3 * std::sin(2 * M_PI * freq * double(n) / kRate);
            // The peak is at most 0.303, so samples never reach the short range's limits.
            block[2 * i] = block[2 * i + 1] = short(std::lround(x * 32767));
        }
        // A full pipe (nobody records yet) drops the block, as a microphone nobody listens to would.
        [[maybe_unused]] const ssize_t w = ::write(fd_, block.data(), block.size() * sizeof(short));
        played_ += kBlock;
        // Paced like a real microphone, by the clock.
        std::this_thread::sleep_until(began + std::chrono::microseconds(played_ * 1000000 / kRate));
    }
}

} // namespace e2e
