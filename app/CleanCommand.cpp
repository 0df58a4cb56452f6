// SPDX-License-Identifier: MIT
// `noisebed clean INPUT --reference PLAYED --output OUT.wav`: the recording
// less the echo of what was played into the room, at the recording's own rate
// and channel count (16-bit PCM WAV). The output appears only once it is
// whole; bad input is one line and exit status 2 with nothing written; a
// progress bar shows on a terminal.
#include "app/CommandParser.h"
#include "app/Commands.h"
#include "app/EchoCleaner.h"
#include "app/TerminalProgress.h"

#include "platform/sndfile/SoundFileDecoder.h"
#include "platform/sndfile/WavFileWriterFactory.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Written only by the signal handler and read by the align callback and the block loop; a volatile
// sig_atomic_t is the type a handler may write.
volatile std::sig_atomic_t gInterrupted = 0;

// Only marks the interruption, so the main flow discards the output and returns 130 instead of the
// process ending mid-write.
void onSignal(int)
{
    gInterrupted = 1;
}

const char* kSynopsis = "Usage: noisebed clean INPUT --reference PLAYED --output OUT.wav\n";
const char* kHelp =
    "Usage: noisebed clean INPUT --reference PLAYED --output OUT.wav\n"
    "\n"
    "Takes the echo of what was played into the room out of a recording made meanwhile: the\n"
    "played sound is found in the recording (it may start up to a second before or after it,\n"
    "and the two devices' clocks may drift apart), cancelled, and what is left of it suppressed.\n"
    "\n"
    "  INPUT               the recording: any file libsndfile reads, any rate\n"
    "  --reference PLAYED  what was played meanwhile (noisebed render's output, say), any rate\n"
    "  --output OUT.wav    the cleaned recording, at INPUT's rate and channel count, 16-bit PCM;\n"
    "                      a new file: an existing one is never replaced\n"
    "  --verbose           the program's log on stderr too, not only in the systemd journal\n"
    "\n"
    "Exit status: 0 done, 1 the output could not be written, 2 bad input or option, 130 interrupted.\n";

// stat follows symlinks, so a link to a regular file passes; a missing or non-regular path is
// reported through parser.fail, which leaves 2 in *status, and false is returned.
bool regularFile(const std::string& path, const char* what, const app::CommandParser& parser, int* status)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *status = parser.fail(std::string(what) + " \"" + path + "\" does not exist");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *status = parser.fail(std::string(what) + " \"" + path + "\" is not a regular file");
        return false;
    }
    return true;
}

} // namespace

int runClean(int argc, char** argv)
{
    app::CommandParser parser("noisebed clean", kSynopsis, kHelp);
    parser.addOption({QStringLiteral("reference")}, QStringLiteral("PLAYED"));
    parser.addOption({QStringLiteral("output")}, QStringLiteral("OUT.wav"));
    parser.addVerboseOption();
    // One positional is allowed, the input; a second one is reported by parse as unexpected.
    if (auto status = parser.parse(argc, argv, 1))
        return *status;
    if (parser.positionalArguments().isEmpty())
        return parser.failWithUsage("no input given");
    if (!parser.isSet(QStringLiteral("reference")))
        return parser.failWithUsage("--reference is missing");
    if (!parser.isSet(QStringLiteral("output")))
        return parser.failWithUsage("--output is missing");
    const std::string input = app::CommandParser::bytes(parser.positionalArguments().first());
    const std::string reference = parser.value(QStringLiteral("reference"));
    const std::string output = parser.value(QStringLiteral("output"));
    int status = 2;
    // The input is checked before the reference, so when both are bad only the input is named.
    if (!regularFile(input, "the input", parser, &status) || !regularFile(reference, "the reference", parser, &status))
        return status;
    if (output.empty())
        return parser.fail("--output needs a file name");
    struct stat st {};
    // lstat, not stat: a dangling symlink or any other entry already at the output path counts as
    // existing, so nothing is ever written through it.
    if (::lstat(output.c_str(), &st) == 0)
        return parser.fail("the output \"" + output + "\" exists already; it is never replaced");

    platform::Error error;
    // The probe is opened only to learn the input's own rate and channel count, which the cleaner
    // and the writer then use; it is closed before the cleaner opens the file.
    auto probe = platform::sndfile::SoundFileDecoder::open(input, 48000, 1, &error);
    if (!probe)
        return parser.fail(error.localizedDescription);
    const int rate = probe->fileRate();
    const int channels = probe->fileChannels();
    probe.reset();
    auto cleaner = app::EchoCleaner::open(input, reference, rate, channels, &error);
    if (!cleaner)
        return parser.fail(error.localizedDescription);

    platform::sndfile::WavFileWriterFactory writers;
    // Every failing path below calls discard on this writer before returning, so no partial output
    // is left behind.
    auto writer = writers.createWriter(output, rate, channels, platform::WriteMode::WholeOnly, &error);
    if (!writer)
        return parser.fail(error.localizedDescription);

    // The handlers go in only after every check that can end with status 2, just before the long
    // work; until here a signal ends the process in the usual way.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    const double seconds = cleaner->durationSeconds();
    app::TerminalProgress progress(seconds);
    progress.setLabel("aligning");
    // Returning false from the callback stops the alignment; a false from align is then either the
    // cleaner's own failure or the interruption, which failed() tells apart.
    if (!cleaner->align([&](double heard) {
            progress.update(heard);
            return gInterrupted == 0;
        })) {
        progress.clear();
        writer->discard();
        if (cleaner->failed())
            return parser.fail(cleaner->failure().localizedDescription);
        // The comma operator prints the message, drops fail's 2 and returns 130.
        return parser.fail("interrupted; nothing written"), 130;
    }
    progress.clear();
    // No alignment is not fatal: the message goes to stderr and the cleaning still runs, writing
    // the recording with nothing cancelled.
    if (!cleaner->alignment())
        parser.fail("the reference is not heard in \"" + input + "\"; nothing is cancelled");
    progress.setLabel("cleaning");

    // Frames per block; block and pcm hold that many frames of interleaved samples, e.g. 8192 x 2
    // = 16384 samples for stereo.
    constexpr size_t kBlock = 8192;
    std::vector<float> block(kBlock * size_t(channels));
    std::vector<int16_t> pcm(block.size());
    int64_t done = 0;
    while (!gInterrupted) {
        const size_t n = cleaner->read(block.data(), kBlock);
        // n counts frames; zero ends the loop, and a cleaner failure behind it is checked after
        // the loop.
        if (n == 0)
            break;
        for (size_t i = 0; i < n * size_t(channels); ++i)
            pcm[i] = static_cast<int16_t>(std::lrintf(std::clamp(block[i] * 32768.0f, -32768.0f, 32767.0f)));
        if (!writer->write(pcm.data(), n, &error)) {
            progress.clear();
            writer->discard();
            std::fprintf(stderr, "noisebed clean: %s\n", error.localizedDescription.c_str());
            return 1;
        }
        done += int64_t(n);
        // Progress in seconds of the recording: 96000 frames at 48000 Hz is 2.0.
        progress.update(double(done) / rate);
    }
    progress.clear();
    // An interruption is seen between blocks; the writer is then discarded, never closed.
    if (gInterrupted) {
        writer->discard();
        return parser.fail("interrupted; nothing written"), 130;
    }
    if (cleaner->failed()) {
        writer->discard();
        return parser.fail(cleaner->failure().localizedDescription);
    }
    // Closing can still fail while the file is finished; that counts as an output error, status 1.
    if (!writer->close(&error)) {
        std::fprintf(stderr, "noisebed clean: %s\n", error.localizedDescription.c_str());
        return 1;
    }
    // The length reported is the frames actually written, as a clock.
    std::printf("%s of %s cleaned into %s\n", app::TerminalProgress::clock(double(done) / rate).c_str(),
                input.c_str(), output.c_str());
    return 0;
}
