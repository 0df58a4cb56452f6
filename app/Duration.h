// SPDX-License-Identifier: MIT
#pragma once
// Durations as people type them on the command line: "90" and "90s" (seconds),
// "30m", "2h", and units combined from the largest down ("1h30m", "1h30m15s").
// Nothing else: no signs, spaces, fractions or repeated units.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The duration, or nothing when text is not one (or passes a year).
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);

// The value of a command-line option that takes a duration, checked against
// min..max; nothing, with a one-line *error naming the option, when it is not
// a duration or out of range.
std::optional<std::chrono::milliseconds> durationOption(std::string_view option, std::string_view text,
                                                        std::chrono::milliseconds min, std::chrono::milliseconds max,
                                                        std::string* error);
