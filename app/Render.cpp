// SPDX-License-Identifier: MIT
// `noisebed render`: the main sound rendered offline to a WAV file. The very
// engines of the application run on offline backends: the noise generator fills
// the buffers of a queue, and the sample chain plays through players, each next
// sample starting on the frame where the previous one ends; both are sources of
// the one mix (mix::MasterMix, as the window's sound), which sums them, fades
// and limits. Nothing runs on a clock, so a seed makes the output the same byte
// for byte; memory stays flat whatever the length. RenderOutput decides what may
// be written where; the mix's blocks go to WavFileWriter (RF64 past 4 GiB) on a
// writer thread, so computing and writing overlap.
#include "app/SeededRandom.h"
#include "app/Commands.h"
#include "app/OfflineServices.h"
#include "app/RenderOptions.h"
#include "app/RenderOutput.h"

#include "media/HXMM.h"
#include "mix/MasterMix.h"
#include "noise/NoiseGenerator.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/offline/OfflineAudioPlayerFactory.h"
#include "platform/offline/OfflineAudioQueueService.h"
#include "platform/offline/WriterThread.h"
#include "platform/sndfile/WavFileWriter.h"

#include <QCoreApplication>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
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

} // namespace

int runRender(int argc, char** argv)
{
    app::RenderOptions o;
    if (auto code = app::RenderOptions::parse(argc, argv, &o))
        return *code;

    // A write beyond a file-size limit must fail as an error, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);

    std::string error;
    const std::unique_ptr<app::RenderOutput> output = app::RenderOutput::open(o.output, &error);
    if (!output)
        return fail(error);
    using platform::sndfile::WavFileWriter;
    WavFileWriter writer(output->fd(), kRate, o.s16 ? WavFileWriter::Sample::Int16 : WavFileWriter::Sample::Float32);

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    std::optional<SeededRandom> seeded;
    platform::RandomSource previousRandom;
    if (o.seed) {
        seeded = SeededRandom{*o.seed};
        previousRandom = platform::setRandomSource([&seeded] { return seeded->next(); });
    }
    // The engines' errors are the render's to tell; their other lines go where the log goes.
    platform::LogSink previousSink = platform::setLogSink([](const std::string& line) {
        if (line.find("rror") != std::string::npos)
            std::fprintf(stderr, "noisebed render: %s\n", line.c_str());
        else
            platform::writeToLogRoute(platform::LogPriority::Info, line);
    });

    auto services = std::make_unique<OfflineServices>(kRate);
    platform::offline::OfflineAudioQueueService& queue = services->queue();
    platform::offline::OfflineAudioPlayerFactory& players = services->players();

    if (HXRandMusicPlayer::getSamplesPaths().empty())
        std::fputs("noisebed render: no samples found; rendering the noise alone\n", stderr);

    // The mix of exactly `total` frames: the limiter's look-ahead is made up
    // for, so frame for frame the file is the mix, limited.
    const uint64_t total = static_cast<uint64_t>(std::llround(o.seconds * kRate));
    const uint64_t fadeFrames = std::min<uint64_t>(
        total, static_cast<uint64_t>(std::llround(static_cast<double>(o.fadeOut.count()) * kRate / 1000.0)));
    mix::MasterMix mix(1, kRate, kMix);
    mix.setLength(static_cast<int64_t>(total));
    // The last fadeOut of the mix fades to silence, as the sleep timer fades the window's.
    if (o.fadeOut.count() > 0)
        mix.startFadeOut(static_cast<int64_t>(fadeFrames), static_cast<int64_t>(total - fadeFrames));
    mix.addSource(&queue);
    mix.addSource(&players);
    bool writeFailed = false;
    {
        HXMM* mm = HXMM::get();
        mm->setVolumesRelation(static_cast<float>(o.balance));
        mm->start();

        platform::offline::WriterThread thread(
            [&writer](const float* frames, size_t count) { return writer.write(frames, count); }, kBlock);
        Progress progress(total);
        while (!mix.atEnd()) {
            float* block = thread.acquire();
            if (!block)
                break; // a write failed
            const mix::MasterMix::Block b = mix.mixInto(block, kBlock);
            thread.submit(b.frames, b.count);
            progress.update(static_cast<uint64_t>(b.position) + b.count);
        }
        writeFailed = !thread.finish();
        progress.finish();
        mm->stop();
        HXMM::resetShared();
    }
    services.reset();
    platform::setLogSink(std::move(previousSink));
    if (o.seed)
        platform::setRandomSource(std::move(previousRandom));

    if (writeFailed || !writer.finish())
        return fail("writing " + o.output + " failed: " + writer.error());
    if (!output->commit(&error))
        return fail(error);
    return 0;
}
