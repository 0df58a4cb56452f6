// SPDX-License-Identifier: MIT
// The echo canceller in the simulated rooms: for each room and each canceller
// library, the echo return loss enhancement after 10 s, the events the night
// listener's detector finds and the takes it cuts besides, the largest change
// of an event's level; then the canceller's cost in seconds of audio per CPU
// second at 16 kHz. Usage: noisebed_echo_rooms [SECONDS] [RATE]
#include "room/Night.h"

#include "echo/EchoCanceller.h"
#include "echo/EchoPath.h"
#include "echo/SpeakerFit.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Reads the CPU time of the whole process rather than wall time; only differences of two readings
// are used, so each cost figure is the CPU spent between them.
double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Describes a fitted speaker curve for the table: the word "linear" when the fit found none,
// otherwise its roll-off frequency and drive.
std::string speakerText(const echo::SpeakerFitResult& r)
{
    if (r.curve.linear())
        return "linear";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f Hz drive %.2f", r.curve.rollOffHz, r.curve.drive);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // SECONDS defaults to 600 and RATE to 16000; the rooms are rendered at RATE, while the cost
    // section below always uses 16 kHz.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 16000;
    std::vector<room::RoomSettings> rooms;
    room::RoomSettings linear;
    linear.name = "linear, 28 ms";
    linear.rate = rate;
    rooms.push_back(linear);
    // The other rooms are copies of the linear one, each changing only what its name says: soft
    // clipping with a 60 ms delay, or an 80 ppm drift.
    room::RoomSettings clipped = linear;
    clipped.name = "soft-clipped speaker, 60 ms";
    clipped.softClip = true;
    clipped.delaySeconds = 0.060;
    rooms.push_back(clipped);
    room::RoomSettings drift = linear;
    drift.name = "80 ppm drift, 28 ms";
    drift.driftPpm = 80;
    rooms.push_back(drift);

    std::printf("%.0f s nights at %d Hz, five events each\n", seconds, rate);
    std::printf("%-30s %-9s %9s %7s %6s %10s %s\n", "room", "canceller", "ERLE dB", "events", "extra",
                "worst dB", "delay/drift/speaker");
    for (const room::RoomSettings& r : rooms) {
        const room::Night night = room::makeNight(r, seconds);
        // The untouched microphone is scored first as the baseline row; with nothing removed, its
        // ERLE is printed as 0.0.
        const room::Score raw = room::score(night, night.mic);
        std::printf("%-30s %-9s %9s %5d/5 %6d %+10.1f %16s\n", r.name.c_str(), "none", "0.0", raw.found, raw.extra,
                    raw.worstChangeDb, "");
        for (auto kind : {echo::CancellerKind::Speex, echo::CancellerKind::WebRtc}) {
            const room::Cleaned c = room::cancelEcho(night, kind);
            const room::Score s = room::score(night, c.out);
            // Stays "not found" when the canceller reported no alignment; otherwise it holds the
            // delay in ms, the drift and the fitted speaker.
            char align[96] = "not found";
            if (c.alignment)
                std::snprintf(align, sizeof align, "%.1f ms %+.1f ppm, speaker %s", c.alignment->delaySeconds * 1000,
                              c.alignment->driftPpm, speakerText(c.speaker).c_str());
            std::printf("%-30s %-9s %9.1f %5d/5 %6d %+10.1f %s\n", r.name.c_str(), echo::cancellerName(kind),
                        room::erleDb(night, c.out), s.found, s.extra, s.worstChangeDb, align);
            // Flushed after each row so the table appears row by row during long nights, even when
            // stdout is a pipe.
            std::fflush(stdout);
        }
    }

    // Cost: the echo path alone (reference read, cancel, suppress) on 60 s at 16 kHz.
    room::RoomSettings costRoom = linear;
    costRoom.rate = 16000;
    const room::Night night = room::makeNight(costRoom, 60.0);
    struct CostCase {
        echo::CancellerKind kind;
        echo::SpeakerCurve speaker;
        const char* label;
    };
    // Speex is timed twice, plain and with a speaker curve set, so the curve's own cost shows as
    // the difference between those two rows.
    const CostCase costs[] = {{echo::CancellerKind::Speex, {}, ""},
                              {echo::CancellerKind::Speex, {150.0, 4.0}, " with a clipping speaker's curve"},
                              {echo::CancellerKind::WebRtc, {}, ""}};
    for (const CostCase& cc : costs) {
        echo::EchoPathSettings ps;
        ps.kind = cc.kind;
        ps.speaker = cc.speaker;
        auto path = echo::EchoPath::create(ps);
        // The alignment is set by hand to the linear room's 28 ms and no drift, so only cancelling
        // is timed and no search.
        path->setAlignment({0.028, 0});
        // Sized one frameSize beyond the input, so output that runs up to a frame ahead of the
        // input still fits.
        std::vector<float> out(night.mic.size() + path->frameSize());
        const double t0 = cpuSeconds();
        size_t w = 0;
        // 160 samples is 10 ms at 16 kHz; the reference block for each stretch is pushed before
        // its microphone block, stamped with its sample position.
        for (size_t at = 0; at < night.mic.size(); at += 160) {
            const size_t n = std::min<size_t>(160, night.mic.size() - at);
            path->pushReference(night.played.data() + at, n, int64_t(at));
            w += path->process(night.mic.data() + at, n, out.data() + w);
        }
        const double cpu = cpuSeconds() - t0;
        // For example, 0.05 CPU seconds for the 60 s gives 1200 s of audio per CPU second.
        std::printf("cost %-9s: %.0f s of 16 kHz audio per CPU second%s\n", echo::cancellerName(cc.kind), 60.0 / cpu,
                    cc.label);
    }
    // The speaker's curve is fitted once, on a minute.
    room::RoomSettings clippedRoom = clipped;
    clippedRoom.rate = 16000;
    // 61 s are made, but only the first 60 s of microphone (960000 samples) are fitted against the
    // whole played signal, at the clipped room's 60 ms delay.
    const room::Night loud = room::makeNight(clippedRoom, 61.0);
    echo::SpeakerFitSettings fs;
    const double f0 = cpuSeconds();
    const echo::SpeakerFitResult fit = echo::SpeakerFit(fs).fit(loud.mic.data(), size_t(60 * 16000), 0,
                                                                loud.played.data(), loud.played.size(), 0, {0.060, 0});
    std::printf("speaker fit: %.1f CPU s for a minute at 16 kHz (found %s)\n", cpuSeconds() - f0,
                speakerText(fit).c_str());
    return 0;
}
