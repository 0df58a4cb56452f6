// SPDX-License-Identifier: MIT
// The line `noisebed play` keeps on its terminal, for each state it can show.
#include "app/PlayStatusLine.h"

#include <gtest/gtest.h>

namespace {

using State = app::PlayStatusLine::State;
using std::chrono::milliseconds;

TEST(PlayStatusLineTest, SaysTheColourNowAndTheSleepTimersTimeLeftOrWhyNothingPlays)
{
    const struct {
        State state;
        const char* line;
    } cases[] = {
        {{true, 2, "", false, false, milliseconds(0)}, "playing pink noise"},
        {{true, 1, "", false, false, milliseconds(0)}, "playing white noise"},
        {{true, 3, "", false, false, milliseconds(0)}, "playing brown noise"},
        {{true, 2, "", true, false, milliseconds(29 * 60000 + 41000)}, "playing pink noise, sleep timer 29:41 left"},
        // A part of a second left still shows as a whole one, as the window's readout does.
        {{true, 1, "", true, false, milliseconds(400)}, "playing white noise, sleep timer 00:01 left"},
        {{true, 2, "", true, false, milliseconds(90 * 60000)}, "playing pink noise, sleep timer 1:30:00 left"},
        {{true, 2, "", true, true, milliseconds(0)}, "playing pink noise, fading out"},
        {{false, 2, "", true, false, milliseconds(30 * 60000)}, "stopped"},
        {{true, 2, "No sound output: the sound server cannot be reached", true, false, milliseconds(5000)},
         "No sound output: the sound server cannot be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(app::PlayStatusLine::text(c.state), c.line);
    }
}

} // namespace
