// SPDX-License-Identifier: MIT
// `noisebed render`: the main sound rendered offline to a WAV file. The very
// engines of the application run on offline backends: the noise generator fills
// the buffers of a queue the renderer pulls, and the sample chain plays through
// players that are mixed into the same frames, each next sample starting on the
// frame where the previous one ends; the mix leaves through the master limiter.
// Nothing runs on a clock, so a seed makes the output the same byte for byte;
// memory stays flat whatever the length. RenderOutput decides what may be
// written where; WavFileWriter writes the file, RF64 past 4 GiB.
#include "app/SeededRandom.h"
#include "app/Commands.h"
#include "app/OfflineServices.h"
#include "app/RenderOptions.h"
#include "app/RenderOutput.h"

#include "dsp/Fade.h"
#include "dsp/Limiter.h"
#include "media/HXMM.h"
#include "noise/NoiseGenerator.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/offline/OfflineAudioPlayerFactory.h"
#include "platform/offline/OfflineAudioQueueService.h"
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

    // The mix goes through the master limiter, as the window's output does. The
    // limiter looks ahead: what leaves it is the mix of `latency` frames earlier.
    // So the mix runs that much past the end with silence, and the limiter's
    // first `latency` frames (silence) are not written: frame for frame, the file
    // is the mix, limited.
    dsp::Limiter limiter(1, kRate);
    const uint64_t latency = static_cast<uint64_t>(limiter.latencyFrames());
    const uint64_t total = static_cast<uint64_t>(std::llround(o.seconds * kRate));
    const uint64_t fadeFrames = std::min<uint64_t>(
        total, static_cast<uint64_t>(std::llround(static_cast<double>(o.fadeOut.count()) * kRate / 1000.0)));
    const uint64_t fadeStart = o.fadeOut.count() > 0 ? total - fadeFrames : total;
    dsp::Fade fade;
    bool writeFailed = false;
    {
        HXMM* mm = HXMM::get();
        mm->setVolumesRelation(static_cast<float>(o.balance));
        mm->start();

        std::vector<float> block(kBlock);
        Progress progress(total);
        uint64_t mixed = 0;   // frames into the limiter (the mix, then silence)
        uint64_t written = 0; // frames into the file
        while (written < total) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, total + latency - mixed));
            std::fill(block.begin(), block.begin() + static_cast<long>(n), 0.0f);
            const size_t sound = mixed < total ? static_cast<size_t>(std::min<uint64_t>(n, total - mixed)) : 0;
            for (size_t at = 0; at < sound; at += kMix) {
                const size_t m = std::min(kMix, sound - at);
                queue.mixInto(block.data() + at, m);
                players.mixInto(block.data() + at, m);
            }
            // The last fadeOut of the mix fades to silence, before the limiter as live.
            if (sound > 0 && mixed + sound > fadeStart) {
                const size_t from = mixed < fadeStart ? static_cast<size_t>(fadeStart - mixed) : 0;
                if (!fade.isFading())
                    fade.start(static_cast<int64_t>(total - fadeStart));
                fade.apply(block.data() + from, static_cast<int64_t>(sound - from), 1);
            }
            limiter.process(block.data(), n);
            const size_t skip = mixed < latency ? static_cast<size_t>(std::min<uint64_t>(n, latency - mixed)) : 0;
            mixed += n;
            if (!writer.write(block.data() + skip, n - skip)) {
                writeFailed = true;
                break;
            }
            written += n - skip;
            progress.update(written);
        }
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
