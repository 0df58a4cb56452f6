// SPDX-License-Identifier: MIT
// The echo canceller in the simulated rooms: for each room and each canceller
// library, the echo return loss enhancement after 10 s, the events the night
// listener's detector finds and the takes it cuts besides, the largest change
// of an event's level; then the canceller's cost in seconds of audio per CPU
// second at 16 kHz. Usage: noisebed_echo_rooms [SECONDS] [RATE]
#include "room/Night.h"

#include "echo/EchoCanceller.h"
#include "echo/EchoPath.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 16000;
    std::vector<room::RoomSettings> rooms;
    room::RoomSettings linear;
    linear.name = "linear, 28 ms";
    linear.rate = rate;
    rooms.push_back(linear);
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
    std::printf("%-30s %-9s %9s %7s %6s %10s %16s\n", "room", "canceller", "ERLE dB", "events", "extra",
                "worst dB", "delay/drift");
    for (const room::RoomSettings& r : rooms) {
        const room::Night night = room::makeNight(r, seconds);
        const room::Score raw = room::score(night, night.mic);
        std::printf("%-30s %-9s %9s %5d/5 %6d %+10.1f %16s\n", r.name.c_str(), "none", "0.0", raw.found, raw.extra,
                    raw.worstChangeDb, "");
        for (auto kind : {echo::CancellerKind::Speex, echo::CancellerKind::WebRtc}) {
            const room::Cleaned c = room::cancelEcho(night, kind);
            const room::Score s = room::score(night, c.out);
            char align[64] = "not found";
            if (c.alignment)
                std::snprintf(align, sizeof align, "%.1f ms %+.1f ppm", c.alignment->delaySeconds * 1000,
                              c.alignment->driftPpm);
            std::printf("%-30s %-9s %9.1f %5d/5 %6d %+10.1f %16s\n", r.name.c_str(), echo::cancellerName(kind),
                        room::erleDb(night, c.out), s.found, s.extra, s.worstChangeDb, align);
            std::fflush(stdout);
        }
    }

    // Cost: the echo path alone (reference read, cancel, suppress) on 60 s at 16 kHz.
    room::RoomSettings costRoom = linear;
    costRoom.rate = 16000;
    const room::Night night = room::makeNight(costRoom, 60.0);
    for (auto kind : {echo::CancellerKind::Speex, echo::CancellerKind::WebRtc}) {
        echo::EchoPathSettings ps;
        ps.kind = kind;
        auto path = echo::EchoPath::create(ps);
        path->setAlignment({0.028, 0});
        path->pushReference(night.played.data(), night.played.size(), 0);
        std::vector<float> out(night.mic.size() + path->frameSize());
        const double t0 = cpuSeconds();
        size_t w = 0;
        for (size_t at = 0; at < night.mic.size(); at += 160)
            w += path->process(night.mic.data() + at, std::min<size_t>(160, night.mic.size() - at), out.data() + w);
        const double cpu = cpuSeconds() - t0;
        std::printf("cost %-9s: %.0f s of 16 kHz audio per CPU second\n", echo::cancellerName(kind), 60.0 / cpu);
    }
    return 0;
}
