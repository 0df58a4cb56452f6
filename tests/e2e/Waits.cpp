// SPDX-License-Identifier: MIT
#include "tests/e2e/Waits.h"

#include <sndfile.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace e2e {

bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is checked before the deadline, so a condition that already holds returns true
    // even when ms is 0.
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

std::string onlyEntry(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::string name;
    int count = 0;
    // An error while opening or iterating ends the loop. An unreadable folder counts 0 entries and
    // gives "".
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        name = it->path().filename().string();
        ++count;
    }
    return count == 1 ? name : std::string();
}

std::uintmax_t fileSize(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A missing file gives 0, the same as an empty file.
    return ec ? 0 : size;
}

WavInfo wavInfo(const std::filesystem::path& path)
{
    WavInfo info;
    SF_INFO sf{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &sf);
    if (!f)
        return info;
    // A file libsndfile opens in another format still fills in channels, rate and frames, but
    // valid stays false.
    info.valid = (sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    info.channels = sf.channels;
    info.rate = sf.samplerate;
    info.frames = sf.frames;
    sf_close(f);
    return info;
}

std::int64_t wavFrames(const std::filesystem::path& path)
{
    const WavInfo info = wavInfo(path);
    // The result is -1 when the file is missing or not a WAV, so it is never confused with an
    // empty WAV.
    return info.valid ? info.frames : -1;
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // The process gets 5 s to end after SIGTERM, then it is killed and given 2 s more.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace e2e
