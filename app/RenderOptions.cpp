// SPDX-License-Identifier: MIT
#include "app/RenderOptions.h"

#include "app/CommandParser.h"
#include "app/Duration.h"
#include "app/Numbers.h"

namespace app {

namespace {

// The sample rate of the render, used here only to bound --seconds in frames: 90 seconds is 90 ×
// 44100 = 3,969,000 frames.
constexpr int kRate = 44100;

} // namespace

// Also becomes the parser's short usage line in parse(), after "Usage: noisebed ", so it has to be
// kept in step with kHelp's first line by hand.
const char* const RenderOptions::kSynopsis =
    "render --seconds N --output FILE [--balance X] [--seed S] [--format f32|s16] [--fade-out D]";

const char* const RenderOptions::kHelp =
    "Usage: noisebed render --seconds N --output FILE [--balance X] [--seed S] [--format f32|s16] [--fade-out D]\n"
    "\n"
    "Renders the main sound of noisebed to a mono 44.1 kHz WAV file: the noise bed (pink at\n"
    "first, then switching at random between white and pink) with the sample chain over it,\n"
    "through the same master limiter as the window's output.\n"
    "\n"
    "  --seconds N       length in seconds, in decimal digits with an optional fraction\n"
    "                    (90, 1.5); the file holds round(N x 44100) frames\n"
    "  --output FILE     the WAV file to write; it appears only once the render is complete.\n"
    "                    An existing file is replaced (keeping its permissions), a symlink is\n"
    "                    written through to its target; a folder, device, FIFO or socket is\n"
    "                    refused. Files past 4 GiB are written as RF64.\n"
    "  --balance X       -1 (samples silent) .. 0 (both full, the default) .. +1 (noise silent),\n"
    "                    in decimal digits (-0.5)\n"
    "  --seed S          a whole number in decimal digits: the same seed gives the same file,\n"
    "                    byte for byte; without it every run differs\n"
    "  --format f32|s16  32-bit float samples (the default), or 16-bit integers\n"
    "  --fade-out D      fades the last D of the file to silence, as the sleep timer fades\n"
    "                    the window's sound (D: 90, 90s, 30m, 1h30m; at most the whole file)\n"
    "  --verbose         the program's log on stderr too, not only in the systemd journal\n"
    "  --help            this text\n"
    "\n"
    "A progress bar is drawn on stderr when it is a terminal.\n";

// Declares every option, lets the parser handle --help and unknown options, then checks each value
// in turn. The first bad one returns parser.fail(...) at once, so fields read before it may
// already be filled in *o.
std::optional<int> RenderOptions::parse(int argc, char** argv, RenderOptions* o)
{
    CommandParser parser("noisebed render", std::string("Usage: noisebed ") + kSynopsis + "\n", kHelp);
    parser.addOption({QStringLiteral("seconds")}, QStringLiteral("N"));
    parser.addOption({QStringLiteral("output")}, QStringLiteral("FILE"));
    parser.addOption({QStringLiteral("balance")}, QStringLiteral("X"));
    parser.addOption({QStringLiteral("fade-out")}, QStringLiteral("D"));
    parser.addOption({QStringLiteral("seed")}, QStringLiteral("S"));
    parser.addVerboseOption();
    parser.addOption({QStringLiteral("format")}, QStringLiteral("f32|s16"));
    // A status from the parser means stop: --help was shown or the arguments could not be parsed.
    if (auto status = parser.parse(argc, argv))
        return status;

    if (!parser.isSet(QStringLiteral("seconds")))
        return parser.fail("--seconds is missing (see noisebed render --help)");
    const std::string seconds = parser.value(QStringLiteral("seconds"));
    const auto s = parseDecimalNumber(seconds);
    if (!s)
        return parser.fail("--seconds takes a number of seconds in decimal digits (90, 1.5), not '" + seconds + "'");
    // 9e15 keeps the frame count under 2^53 (about 9.007e15), below which a double holds every
    // whole number exactly. For example, 2e11 seconds gives 8.82e15 frames and passes.
    if (*s * kRate > 9.0e15)
        return parser.fail("--seconds " + seconds + " is too long");
    o->seconds = *s;

    // An empty value, as in --output "", counts as missing.
    if (!parser.isSet(QStringLiteral("output")) || parser.value(QStringLiteral("output")).empty())
        return parser.fail("--output is missing (see noisebed render --help)");
    o->output = parser.value(QStringLiteral("output"));

    // Each reader fills its field only when the option is given. Otherwise the defaults stay:
    // balance 0, and no seed.
    if (auto status = parser.readBalance(&o->balance))
        return status;
    if (auto status = parser.readSeed(&o->seed))
        return status;
    // Without --format, s16 stays false and the samples are 32-bit floats.
    if (parser.isSet(QStringLiteral("format"))) {
        const std::string text = parser.value(QStringLiteral("format"));
        if (text != "f32" && text != "s16")
            return parser.fail("--format takes f32 or s16, not '" + text + "'");
        o->s16 = text == "s16";
    }
    if (parser.isSet(QStringLiteral("fade-out"))) {
        std::string error;
        // durationOption allows 0 up to 366 days. The tighter bound, the render's own length, is
        // checked next.
        const auto d = durationOption("--fade-out", parser.value(QStringLiteral("fade-out")),
                                      std::chrono::milliseconds(0), std::chrono::hours(24 * 366), &error);
        if (!d)
            return parser.fail(error);
        // The check is done in milliseconds. With --seconds 90 (90000 ms), --fade-out 2m (120000
        // ms) is refused, and a fade of exactly 90s is accepted.
        if (static_cast<double>(d->count()) > o->seconds * 1000.0)
            return parser.fail("--fade-out " + parser.value(QStringLiteral("fade-out")) +
                               " is longer than the render");
        o->fadeOut = *d;
    }
    // Nothing to return: every value was read and the render may go ahead.
    return std::nullopt;
}

} // namespace app
