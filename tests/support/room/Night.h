// SPDX-License-Identifier: MIT
#pragma once
// Night: a stretch of a night in a Room, the way the echo tests and benchmarks
// use it - what we played, what the microphone heard (our sound's echo, the
// room's floor and five events of the room's own at known places), and the
// measures that say how well a canceller did: echo return loss enhancement
// away from the events, each event's level before and after, and the takes
// the night listener's detector cuts from the result.
#include "room/Events.h"
#include "room/Room.h"

#include "echo/Alignment.h"
#include "echo/EchoCanceller.h"
#include "echo/SpeakerFit.h"

#include <optional>
#include <vector>

namespace room {

struct EventSpan {
    EventKind kind;
    size_t start = 0; // samples
    size_t length = 0;
};

struct Night {
    RoomSettings room;
    std::vector<float> played, echo, floor, events, mic;
    std::vector<EventSpan> spans;
};

// seconds of night; the five events at eventsFrom, then every eventsEvery seconds.
Night makeNight(const RoomSettings& room, double seconds, double eventLevelDb = -34.0, double eventsFrom = 20.0,
                double eventsEvery = 20.0);

struct Cleaned {
    std::vector<float> out;
    std::optional<echo::Alignment> alignment;
    echo::SpeakerFitResult speaker;
    int64_t cancelledFrames = 0;
};
// The microphone through the whole offline road: delay and drift found from
// the sound, the speaker's curve from a minute of it, then the echo path with
// that canceller.
Cleaned cancelEcho(const Night& night, echo::CancellerKind kind);

// Echo return loss enhancement (dB) from `fromSeconds` on, away from the events.
double erleDb(const Night& night, const std::vector<float>& cleaned, double fromSeconds = 10.0);

struct Score {
    int found = 0;               // events with a take over them
    int extra = 0;               // takes over no event
    double worstChangeDb = 0;    // the largest change of an event's level, either way
    std::vector<double> changes; // per event, dB
};
// The night listener's detector over `signal` (at the night's rate) and the events' levels in it.
Score score(const Night& night, const std::vector<float>& signal, double thresholdDb = 12.0);

} // namespace room
