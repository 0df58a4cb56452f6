// SPDX-License-Identifier: MIT
// `noisebed detect INPUT --output-dir DIR [--reference PLAYED] [--start
// "YYYY-MM-DD HH:MM:SS"] [--threshold-db X] [--timeline FILE.png] [--night]`: the night
// listener run over a recording. With --reference, what was played into the
// room is first cancelled from the recording (EchoCleaner), and the takes hold
// the cleaned sound. The input is decoded and converted to the take format (2 channels
// of 16-bit at 8000 Hz) a block at a time, the same detector the LISTEN key
// uses finds the events, and each becomes a take in DIR named, like any take,
// by the second where it begins, counted from --start (by default the input's
// modification time less its length). One line per take, then a summary; a
// progress bar on a terminal. Every take is written whole or not at all, so an
// interrupted or failed run leaves no partial take. With --night the input's
// levels and takes are also kept as a night (NightDataWriter) in the nights'
// folder, for the window's NIGHT view; an interrupted run leaves no night.
#include "app/Commands.h"
#include "app/CommandParser.h"
#include "app/DetectTimeline.h"
#include "app/EchoCleaner.h"
#include "app/TerminalProgress.h"

#include "platform/qt/QtFileManager.h"
#include "platform/sndfile/SoundFileDecoder.h"
#include "platform/sndfile/WavFileWriterFactory.h"
#include "recorder/EventTakeWriter.h"
#include "recorder/NightDataWriter.h"
#include "recorder/NightStore.h"
#include "recorder/SoundDetector.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The take format that every block is converted to; kBlock is the number of frames per read, so
// 8192 frames at 8000 Hz is about 1.02 s of input per pass of the loop.
constexpr int kRate = 8000;
constexpr int kChannels = 2;
constexpr size_t kBlock = 8192;

// Only the signal handler writes this flag. The alignment callback and the read loop poll it
// between blocks, so a signal stops the run at the next block rather than mid-write.
volatile std::sig_atomic_t gInterrupted = 0;

void onSignal(int)
{
    gInterrupted = 1;
}

const char* kUsage =
    "Usage: noisebed detect INPUT --output-dir DIR [--reference PLAYED] [--start \"YYYY-MM-DD HH:MM:SS\"]\n"
    "                       [--threshold-db X] [--timeline FILE.png] [--night]\n"
    "\n"
    "Finds the moments with sound in a recording, as the LISTEN key does live, and writes each\n"
    "as a take (WAV, 2 channels, 16-bit, 8000 Hz) into DIR, named record_YYYY_MM_DD_HH_MM_SS.wav\n"
    "after the second it begins. An event is a sound that stays more than the threshold above\n"
    "the room's usual level for 200 ms; its take starts 2 s before and ends 4 s after it.\n"
    "\n"
    "  INPUT               any recording libsndfile reads (WAV, FLAC, Ogg, ...), any rate\n"
    "  --output-dir DIR    an existing folder for the takes; existing files are never replaced\n"
    "  --reference PLAYED  what was played into the room meanwhile (noisebed render's output, say):\n"
    "                      it is cancelled from INPUT first, and the takes hold the cleaned sound;\n"
    "                      it may start up to a second before or after INPUT, at any rate\n"
    "  --start TIME        local time of the input's first sound, \"YYYY-MM-DD HH:MM:SS\"\n"
    "                      (default: the input's modification time less its length)\n"
    "  --threshold-db X    how far above the room's level a sound must be, 1 to 60 (default 12)\n"
    "  --timeline FILE.png draws the input's level over the night with the takes marked\n"
    "  --night             keeps the input's levels and takes as a night for the window's NIGHT view\n"
    "                      (in $XDG_STATE_HOME/noisebed/nights); its takes play there when DIR is\n"
    "                      the recordings folder\n"
    "  --verbose           the program's log on stderr too, not only in the systemd journal\n"
    "\n"
    "Prints one line per take (start, length, peak level, file) and a summary. Exit status:\n"
    "0 done, 1 a take could not be written, 2 bad input or option, 130 interrupted.\n";

// Returns 2, the exit status the usage text gives for bad input or option.
int fail(const std::string& message)
{
    std::fprintf(stderr, "noisebed detect: %s\n", message.c_str());
    return 2;
}

using Progress = app::TerminalProgress;

std::string clock(double seconds)
{
    return app::TerminalProgress::clock(seconds);
}

// Between the detector and the writer: also feeds the picture, prints each take
// and counts what was found.
class DetectRun : public SoundDetectorDelegate, public EventTakeWriterListener {
public:
    // Borrows every pointer and owns none of them. progress must not be null because both take
    // callbacks clear it. timeline and night may be null and are then skipped.
    DetectRun(const QDateTime& start, Progress* progress, DetectTimeline* timeline, NightDataWriter* night)
        : start_(start), progress_(progress), timeline_(timeline), night_(night)
    {
    }
    // This must be called before the detector reports anything, since the three take callbacks
    // forward to writer_ without a check.
    void setWriter(EventTakeWriter* writer) { writer_ = writer; }

    void detectorTakeBegan(int64_t startFrame, bool continued) override
    {
        writer_->detectorTakeBegan(startFrame, continued);
    }
    void detectorTakeFrames(const int16_t* frames, size_t count) override
    {
        writer_->detectorTakeFrames(frames, count);
    }
    void detectorTakeEnded(const DetectedTake& take) override
    {
        lastTake_ = take;
        writer_->detectorTakeEnded(take);
    }
    // Converts the window's start frame to seconds for the night, so frame 16000 is 2.0 s.
    void detectorMeasured(int64_t startFrame, float levelDb, float floorDb) override
    {
        if (timeline_)
            timeline_->addLevel(levelDb, floorDb);
        if (night_)
            night_->addLevel(double(startFrame) / kRate, levelDb, floorDb);
    }

    void takeStarted(const std::string&) override {}
    void takeWritten(const WrittenTake& take) override
    {
        const double at = double(take.take.startFrame) / kRate;
        const double length = double(take.frames) / kRate;
        // Peak is taken relative to full scale 32768, so a peak of 16384 prints as 20·log10(0.5) ≈
        // -6.0 dBFS. A zero peak has no logarithm and is shown as -120.
        const double peak = take.take.peak > 0 ? 20.0 * std::log10(take.take.peak / 32768.0) : -120.0;
        // Clears the progress bar first, so the take's line does not land in the middle of it.
        progress_->clear();
        // The take's clock time is the run's start plus its offset. At 3600 s from a 23:00:00
        // start it reads 00:00:00 the next day.
        const QDateTime when = start_.addMSecs(static_cast<qint64>(at * 1000.0));
        std::printf("%s  %7.1f s  %6.1f dBFS  %s\n",
                    QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(), length,
                    peak, take.name.c_str());
        std::fflush(stdout);
        if (timeline_)
            timeline_->addTake(at, length);
        if (night_)
            night_->addTake(at, length, float(std::max(peak, -100.0)), take.name);
        ++takes_;
        keptSeconds_ += length;
    }
    // A failed take is only counted; the run goes on, and the final exit status becomes 1.
    void takeFailed(const std::string& name, const std::string& message) override
    {
        progress_->clear();
        std::fprintf(stderr, "noisebed detect: %s not written: %s\n", name.c_str(), message.c_str());
        ++failures_;
    }

    int takes() const { return takes_; }
    int failures() const { return failures_; }
    double keptSeconds() const { return keptSeconds_; }

private:
    QDateTime start_;
    Progress* progress_;
    DetectTimeline* timeline_;
    NightDataWriter* night_;
    EventTakeWriter* writer_ = nullptr;
    DetectedTake lastTake_;
    int takes_ = 0;
    int failures_ = 0;
    double keptSeconds_ = 0;
};

// Accepts one to three integer digits with an optional one to three decimals, so "12" and "12.5"
// pass while "-3", "1e1" and " 12" do not. The range check then rejects values like "0.5" or "99"
// that fit the pattern.
std::optional<double> parseThreshold(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3})?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    const double value = text.toDouble();
    if (value < 1.0 || value > 60.0)
        return std::nullopt;
    return value;
}

// stat follows symbolic links. Write permission alone is not enough to create files in a folder;
// search permission (X_OK) is needed too.
bool writableFolder(const std::string& path, std::string* why)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *why = "does not exist";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "is not a folder";
        return false;
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        *why = "cannot be written to";
        return false;
    }
    return true;
}

// Gives the folder part of a path: "pic.png" gives ".", "/pic.png" gives "/", and "a/b/pic.png"
// gives "a/b".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int runDetect(int argc, char** argv)
{
    app::CommandParser parser("noisebed detect",
                              "Usage: noisebed detect INPUT --output-dir DIR [--reference PLAYED] [--start TIME]\n"
                              "                       [--threshold-db X] [--timeline FILE.png] [--night]\n",
                              kUsage);
    parser.addOption({QStringLiteral("output-dir")}, QStringLiteral("DIR"));
    parser.addOption({QStringLiteral("reference")}, QStringLiteral("PLAYED"));
    parser.addOption({QStringLiteral("start")}, QStringLiteral("TIME"));
    parser.addOption({QStringLiteral("threshold-db")}, QStringLiteral("X"));
    parser.addOption({QStringLiteral("timeline")}, QStringLiteral("FILE.png"));
    parser.addOption({QStringLiteral("night")});
    parser.addVerboseOption();
    // A returned status means the parser has finished the command itself, and that status becomes
    // the exit code.
    if (auto status = parser.parse(argc, argv, 1))
        return *status;
    if (parser.positionalArguments().isEmpty())
        return parser.failWithUsage("no input given");
    // Only the first positional argument is read as the input; any further ones are not looked at.
    const std::string input = app::CommandParser::bytes(parser.positionalArguments().first());
    if (!parser.isSet(QStringLiteral("output-dir")))
        return parser.failWithUsage("--output-dir is missing");
    const std::string outputDir = parser.value(QStringLiteral("output-dir"));
    std::optional<std::string> startText;
    if (parser.isSet(QStringLiteral("start")))
        startText = parser.value(QStringLiteral("start"));
    std::optional<std::string> timelinePath;
    if (parser.isSet(QStringLiteral("timeline")))
        timelinePath = parser.value(QStringLiteral("timeline"));
    std::optional<std::string> referencePath;
    if (parser.isSet(QStringLiteral("reference")))
        referencePath = parser.value(QStringLiteral("reference"));
    // When --threshold-db is not given, the threshold is the detector's own default.
    double threshold = SoundDetectorSettings {}.thresholdDb;
    if (parser.isSet(QStringLiteral("threshold-db"))) {
        const std::string v = parser.value(QStringLiteral("threshold-db"));
        const auto t = parseThreshold(QString::fromStdString(v));
        if (!t)
            return fail("--threshold-db takes a number of decibels from 1 to 60, not \"" + v + "\"");
        threshold = *t;
    }

    std::string why;
    // Every path is checked before any decoding, so a bad folder or file stops the run at once.
    if (!writableFolder(outputDir, &why))
        return fail("the output folder \"" + outputDir + "\" " + why);
    if (timelinePath) {
        if (timelinePath->empty())
            return fail("--timeline needs a file name");
        struct stat st {};
        // A timeline path that does not exist yet is allowed; only an existing non-regular file is
        // rejected, and after that its folder must be writable.
        if (::stat(timelinePath->c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return fail("the timeline \"" + *timelinePath + "\" is not a regular file");
        if (!writableFolder(folderOf(*timelinePath), &why))
            return fail("the folder of the timeline \"" + *timelinePath + "\" " + why);
    }

    struct stat inputStat {};
    if (::stat(input.c_str(), &inputStat) != 0)
        return fail("\"" + input + "\" does not exist");
    if (!S_ISREG(inputStat.st_mode))
        return fail("\"" + input + "\" is not a regular file");
    if (referencePath) {
        struct stat referenceStat {};
        if (::stat(referencePath->c_str(), &referenceStat) != 0)
            return fail("the reference \"" + *referencePath + "\" does not exist");
        if (!S_ISREG(referenceStat.st_mode))
            return fail("the reference \"" + *referencePath + "\" is not a regular file");
    }
    // The picture is written over an existing file: never over the recording or the played sound.
    struct stat timelineStat {};
    // Device and inode are compared rather than names, so a hard link or another spelling of the
    // same file is caught too.
    if (timelinePath && ::stat(timelinePath->c_str(), &timelineStat) == 0) {
        std::vector<std::string> readFrom {input};
        if (referencePath)
            readFrom.push_back(*referencePath);
        for (const std::string& other : readFrom) {
            struct stat otherStat {};
            if (::stat(other.c_str(), &otherStat) == 0 && otherStat.st_dev == timelineStat.st_dev
                && otherStat.st_ino == timelineStat.st_ino)
                return fail("the timeline \"" + *timelinePath + "\" is \"" + other + "\"; it would be replaced");
        }
    }
    platform::Error error;
    // The decoder converts any file rate and channel count to kRate and kChannels as it reads.
    auto decoder = platform::sndfile::SoundFileDecoder::open(input, kRate, kChannels, &error);
    if (!decoder)
        return fail(error.localizedDescription);
    // The input's length feeds the progress bar and the default start time.
    const double seconds = decoder->durationSeconds();
    // With a reference the canceller runs on the input's own channels (one or two).
    std::unique_ptr<app::EchoCleaner> cleaner;
    int cleanChannels = kChannels;
    if (referencePath) {
        // A mono input is cleaned as one channel; any other count is cleaned as two.
        cleanChannels = decoder->fileChannels() == 1 ? 1 : kChannels;
        cleaner = app::EchoCleaner::open(input, *referencePath, kRate, cleanChannels, &error);
        if (!cleaner)
            return fail(error.localizedDescription);
    }

    QDateTime start;
    if (startText) {
        start = QDateTime::fromString(QString::fromStdString(*startText), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!start.isValid())
            return fail("--start takes a local time as \"YYYY-MM-DD HH:MM:SS\", not \"" + *startText + "\"");
    } else {
        // Without --start, the start is the modification time less the input's length. A file last
        // written at 07:00:00 that holds 8 h of sound starts at 23:00:00.
        start = QFileInfo(QString::fromStdString(input)).lastModified().addMSecs(-qint64(seconds * 1000.0));
    }

    // Text in the picture needs the font machinery of a GUI application, without a display.
    std::unique_ptr<QGuiApplication> gui;
    std::unique_ptr<DetectTimeline> timeline;
    if (timelinePath) {
        // Offscreen is set only when the user has not chosen a platform, so no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The toolkit's chatter (no runtime folder and the like) is not this command's output.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtFatalMsg)
                std::fprintf(stderr, "noisebed detect: %s\n", text.toLocal8Bit().constData());
        });
        // These are static because QGuiApplication keeps the argc and argv it was given for as
        // long as it lives.
        static int guiArgc = 1;
        static char guiName[] = "noisebed";
        static char* guiArgv[] = {guiName, nullptr};
        gui = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
        timeline = std::make_unique<DetectTimeline>(1600, 360);
    }

    // The night's file is made before any work, so a folder that cannot take it stops the run at once.
    std::unique_ptr<NightDataWriter> night;
    std::string nightPath;
    if (parser.isSet(QStringLiteral("night"))) {
        if (!NightStore::makeFolder(&why))
            return fail(why);
        const int64_t startMs = start.toMSecsSinceEpoch();
        // The night's path is built from the nights' folder, the start in milliseconds and the
        // start's UTC offset.
        nightPath = NightStore::unusedPath(NightStore::folder(), startMs, start.offsetFromUtc());
        night = std::make_unique<NightDataWriter>();
        if (!night->open(nightPath, startMs, start.offsetFromUtc(), &why))
            return fail(why);
    }
    // Interrupted or failed: no night is left of it.
    auto dropNight = [&] {
        if (night) {
            night->close();
            std::remove(nightPath.c_str());
        }
    };

    SoundDetectorSettings settings;
    settings.sampleRate = kRate;
    settings.channels = kChannels;
    settings.thresholdDb = threshold;
    Progress progress(seconds);
    DetectRun run(start, &progress, timeline.get(), night.get());
    platform::sndfile::WavFileWriterFactory writers;
    platform::qt::QtFileManager files;
    // Names a take after the second it begins. Frame 24000 is start plus 3000 ms; the product is
    // done in 64 bits and divided down to whole milliseconds.
    auto namer = [start](int64_t frame) {
        const QDateTime at = start.addMSecs(frame * 1000 / kRate);
        return QLocale::c().toString(at, QStringLiteral("yyyy_MM_dd_HH_mm_ss")).toStdString();
    };
    // WholeOnly matches the promise that a take is written whole or not at all.
    EventTakeWriter writer(outputDir, kRate, kChannels, namer, &writers, &files, platform::WriteMode::WholeOnly, &run);
    // The writer is linked to run before the detector exists, so no callback can reach a null
    // writer.
    run.setWriter(&writer);
    SoundDetector detector(settings, &run);

    // The handlers are installed only after setup, so an interrupt during option checks still ends
    // the process by the default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    if (cleaner) {
        progress.setLabel("aligning");
        // The callback reports progress and stops alignment by returning false once a signal has
        // arrived.
        if (!cleaner->align([&](double heard) {
                progress.update(heard);
                return gInterrupted == 0;
            })) {
            progress.clear();
            dropNight();
            // A failed alignment exits with 2 and its error; otherwise the stop came from a
            // signal, and the exit is 130.
            if (cleaner->failed())
                return fail(cleaner->failure().localizedDescription);
            std::fprintf(stderr, "noisebed detect: interrupted; 0 takes written before\n");
            return 130;
        }
        progress.clear();
        // With no alignment found the run still goes on; the reads then carry the input with
        // nothing cancelled.
        if (!cleaner->alignment())
            std::fprintf(stderr, "noisebed detect: the reference is not heard in \"%s\"; nothing is cancelled\n",
                         input.c_str());
        progress.setLabel("detecting");
        // From here on every read comes from the cleaner. The decoder is released and is not
        // touched again, since later uses are guarded by cleaner.
        decoder.reset();
    }
    // Both buffers hold two channels, even when the cleaner gives one, so mono blocks can be
    // widened in place.
    std::vector<float> in(kBlock * kChannels);
    std::vector<int16_t> frames(kBlock * kChannels);
    while (!gInterrupted) {
        size_t n = 0;
        if (cleaner) {
            n = cleaner->read(in.data(), kBlock);
            // Widens mono to stereo in place, from the back. Index 2i is never below i, so each
            // source sample is read before it is overwritten. With n = 3, slot 2 fills 4 and 5,
            // slot 1 fills 2 and 3, and slot 0 fills 0 and 1.
            if (cleanChannels == 1)
                for (size_t i = n; i-- > 0;)
                    in[2 * i] = in[2 * i + 1] = in[i];
        } else {
            n = decoder->read(in.data(), kBlock);
        }
        // Zero frames means either the end of the input or a read failure; the check after the
        // loop tells the two apart.
        if (n == 0)
            break;
        for (size_t i = 0; i < n * kChannels; ++i) {
            // Scales to 16 bits and clamps: 1.0 becomes 32768 and is clamped to 32767, while -1.0
            // gives exactly -32768.
            const float s = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
            frames[i] = static_cast<int16_t>(std::lrintf(s));
        }
        detector.process(frames.data(), n);
        // Progress follows the detector's position in seconds, not the reader's.
        progress.update(double(detector.position()) / kRate);
    }
    const bool readFailed = cleaner ? cleaner->failed() : decoder->failed();
    if (gInterrupted || readFailed) {
        // The take being written has no name yet: dropping it leaves nothing behind.
        writer.abandon();
        dropNight();
        progress.clear();
        if (readFailed) {
            const platform::Error& failure = cleaner ? cleaner->failure() : decoder->failure();
            std::fprintf(stderr, "noisebed detect: %s\n", failure.localizedDescription.c_str());
            std::fprintf(stderr, "noisebed detect: stopped; %d takes written before\n", run.takes());
            return 2;
        }
        std::fprintf(stderr, "noisebed detect: interrupted; %d takes written before\n", run.takes());
        return 130;
    }
    // Reached only after a complete read; this lets the detector end any take still open.
    detector.finish();
    progress.clear();

    // The length reported is what the detector actually consumed, which can differ from the
    // decoder's stated duration.
    const double heard = double(detector.position()) / kRate;
    std::printf("%d %s, %s of sound in %s of input, in %s\n", run.takes(), run.takes() == 1 ? "take" : "takes",
                clock(run.keptSeconds()).c_str(), clock(heard).c_str(), outputDir.c_str());
    if (night) {
        // A night that cannot be closed is a write failure and gives exit status 1, even when
        // every take was written.
        if (!night->close()) {
            std::fprintf(stderr, "noisebed detect: the night \"%s\" could not be written\n", nightPath.c_str());
            return 1;
        }
        std::printf("night kept in %s\n", nightPath.c_str());
    }
    // The picture is saved last, with the heard length as its time span.
    if (timeline && !timeline->save(QString::fromStdString(*timelinePath), start, heard)) {
        std::fprintf(stderr, "noisebed detect: the timeline \"%s\" could not be written\n", timelinePath->c_str());
        return 1;
    }
    // Exit status 1 when any take failed to be written, otherwise 0.
    return run.failures() > 0 ? 1 : 0;
}
