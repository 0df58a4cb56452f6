// SPDX-License-Identifier: MIT
// `noisebed render`: the main sound rendered offline to a WAV file. The very
// engines of the application run on offline backends: the noise generator fills
// the buffers of a queue the renderer pulls, and the sample chain plays through
// players that are mixed into the same frames, each next sample starting on the
// frame where the previous one ends. Nothing runs on a clock, so a seed makes the
// output the same byte for byte; memory stays flat whatever the length.
#include "app/Commands.h"
#include "app/OfflineServices.h"
#include "app/RenderOptions.h"

#include "media/HXMM.h"
#include "noise/NoiseGenerator.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/offline/OfflineAudioPlayerFactory.h"
#include "platform/offline/OfflineAudioQueueService.h"

#include <QCoreApplication>

#include <sndfile.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
// Frames mixed at a time: one noise buffer, so the noise's refills and the
// samples' ends take their random draws in the order they happen in time.
constexpr size_t kMix = 4096;
// Frames per write: large writes keep the system calls few.
constexpr size_t kBlock = 16 * kMix;

int fail(const std::string& message)
{
    std::fprintf(stderr, "noisebed render: %s\n", message.c_str());
    return 2;
}

// splitmix64: a small, well-mixed generator whose output is the same on every machine.
struct SeededRandom {
    uint64_t state;
    uint32_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
};

class Progress {
public:
    explicit Progress(uint64_t total)
        : total_(total)
        , on_(isatty(STDERR_FILENO) == 1)
    {
    }
    void update(uint64_t done)
    {
        if (!on_ || total_ == 0)
            return;
        const int percent = static_cast<int>(done * 100 / total_);
        if (percent == last_)
            return;
        last_ = percent;
        const int width = 40;
        const int filled = percent * width / 100;
        std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled, "########################################",
                     width - filled, "", percent);
        std::fflush(stderr);
    }
    void finish()
    {
        if (on_ && total_ > 0)
            std::fputs("\n", stderr);
    }

private:
    uint64_t total_;
    bool on_;
    int last_ = -1;
};

// Float output is little-endian IEEE in the file, which is how this machine
// holds it: those bytes go out as they are, without a conversion pass.
bool writeBlock(SNDFILE* file, const float* frames, size_t n, bool s16)
{
    if (!s16 && std::endian::native == std::endian::little) {
        const auto bytes = static_cast<sf_count_t>(n * sizeof(float));
        return sf_write_raw(file, frames, bytes) == bytes;
    }
    return sf_writef_float(file, frames, static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
}

// The temporary file beside the output; removed unless it was renamed into place.
struct TempFile {
    std::string path;
    int fd = -1;
    bool kept = false;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty() && !kept)
            ::unlink(path.c_str());
    }
};

} // namespace

int runRender(int argc, char** argv)
{
    app::RenderOptions o;
    if (auto code = app::RenderOptions::parse(argc, argv, &o))
        return *code;

    namespace fs = std::filesystem;
    const fs::path out = fs::absolute(o.output);
    const fs::path folder = out.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return fail("the folder " + folder.string() + " does not exist");
    if (fs::is_directory(out, ec))
        return fail(out.string() + " is a folder");

    // A write beyond a file-size limit must fail as an error, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);

    TempFile temp;
    std::string pattern = (folder / ("." + out.filename().string() + ".XXXXXX")).string();
    temp.fd = ::mkstemp(pattern.data());
    if (temp.fd < 0)
        return fail("cannot write in " + folder.string() + ": " + std::strerror(errno));
    temp.path = pattern;
    // mkstemp makes the file private; a render is an ordinary file of the user's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temp.fd, 0666 & ~mask);

    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (o.s16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* file = sf_open_fd(temp.fd, SFM_WRITE, &info, SF_FALSE);
    if (!file)
        return fail(std::string("cannot write ") + temp.path + ": " + sf_strerror(nullptr));
    // No PEAK chunk: it carries a time stamp, which would make seeded renders differ.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    std::optional<SeededRandom> seeded;
    platform::RandomSource previousRandom;
    if (o.seed) {
        seeded = SeededRandom{*o.seed};
        previousRandom = platform::setRandomSource([&seeded] { return seeded->next(); });
    }
    // The engines' own lines would drown the progress bar; errors still get through.
    platform::LogSink previousSink = platform::setLogSink([](const std::string& line) {
        if (line.find("rror") != std::string::npos)
            std::fprintf(stderr, "noisebed render: %s\n", line.c_str());
    });

    auto services = std::make_unique<OfflineServices>(kRate);
    platform::offline::OfflineAudioQueueService& queue = services->queue();
    platform::offline::OfflineAudioPlayerFactory& players = services->players();

    if (HXRandMusicPlayer::getSamplesPaths().empty())
        std::fputs("noisebed render: no samples found; rendering the noise alone\n", stderr);

    const uint64_t total = static_cast<uint64_t>(std::llround(o.seconds * kRate));
    bool writeFailed = false;
    {
        HXMM* mm = HXMM::get();
        mm->setVolumesRelation(static_cast<float>(o.balance));
        mm->start();

        std::vector<float> block(kBlock);
        Progress progress(total);
        uint64_t done = 0;
        while (done < total) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, total - done));
            std::fill(block.begin(), block.begin() + static_cast<long>(n), 0.0f);
            for (size_t at = 0; at < n; at += kMix) {
                const size_t m = std::min(kMix, n - at);
                queue.mixInto(block.data() + at, m);
                players.mixInto(block.data() + at, m);
            }
            if (!writeBlock(file, block.data(), n, o.s16)) {
                writeFailed = true;
                break;
            }
            done += n;
            progress.update(done);
        }
        progress.finish();
        mm->stop();
        HXMM::resetShared();
    }
    services.reset();
    platform::setLogSink(std::move(previousSink));
    if (o.seed)
        platform::setRandomSource(std::move(previousRandom));

    const std::string sfError = sf_strerror(file);
    if (sf_close(file) != 0 && !writeFailed)
        writeFailed = true;
    if (writeFailed)
        return fail("writing " + out.string() + " failed (" + (errno ? std::strerror(errno) : sfError) + ")");
    if (::rename(temp.path.c_str(), out.c_str()) != 0)
        return fail("cannot move the render into place at " + out.string() + ": " + std::strerror(errno));
    temp.kept = true;
    return 0;
}
