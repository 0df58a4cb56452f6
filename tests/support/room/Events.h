// SPDX-License-Identifier: MIT
#pragma once
// The room's own sounds, the ones the night listener is for, synthesized:
// a snore, a few words, a dog's barks, a phone's rings and a door. Each comes
// scaled to an RMS level (dBFS) over its own length.
#include <cstdint>
#include <string>
#include <vector>

namespace room {

enum class EventKind { Snore, Talk, Dog, Phone, Door };

const char* eventName(EventKind kind);
std::vector<float> makeEvent(EventKind kind, int rate, double levelDb, uint32_t seed = 1);

} // namespace room
