// SPDX-License-Identifier: MIT
#include "app/Duration.h"

// Accepts either a bare number of seconds or h, m and s parts in that order: "90", "90s", "30m"
// and "1h30m" pass. "1h30", "30m1h" and "1h1h" fail. Any total over 366 days is rejected.
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text)
{
    constexpr long long kMaxSeconds = 366LL * 24 * 3600;
    if (text.empty())
        return std::nullopt;
    long long total = 0;
    int lastUnit = 4; // units must come largest first: h (3), m (2), s (1)
    size_t i = 0;
    while (i < text.size()) {
        long long value = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            // The check runs as each digit is added, so a long string of digits stops before value
            // can overflow.
            if (value > kMaxSeconds)
                return std::nullopt;
            ++i;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        int unit = 0;
        long long scale = 1;
        if (i == text.size()) {
            if (lastUnit != 4) // "1h30": a bare number only stands alone
                return std::nullopt;
            unit = 1;
        } else {
            switch (text[i++]) {
            case 'h': unit = 3; scale = 3600; break;
            case 'm': unit = 2; scale = 60; break;
            case 's': unit = 1; scale = 1; break;
            default: return std::nullopt;
            }
        }
        // Since each unit must be smaller than the one before it, no unit can repeat or come out
        // of order.
        if (unit >= lastUnit)
            return std::nullopt;
        lastUnit = unit;
        total += value * scale;
        if (total > kMaxSeconds)
            return std::nullopt;
    }
    // Whole seconds become milliseconds on return, so "1h30m" comes back as 5400000 ms.
    return std::chrono::seconds(total);
}

namespace {
std::string secondsText(std::chrono::milliseconds d)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}
} // namespace

// Parses the text and checks it against min and max inclusive. On failure it returns nullopt and
// fills error, if given, with one message naming the option.
std::optional<std::chrono::milliseconds> durationOption(std::string_view option, std::string_view text,
                                                        std::chrono::milliseconds min, std::chrono::milliseconds max,
                                                        std::string* error)
{
    const std::optional<std::chrono::milliseconds> d = parseDuration(text);
    std::string e;
    if (!d)
        e = std::string(option) + ": \"" + std::string(text) + "\" is not a duration (try 90, 90s, 30m or 1h30m)";
    else if (*d < min)
        e = std::string(option) + ": " + std::string(text) + " is shorter than " + secondsText(min);
    else if (*d > max)
        e = std::string(option) + ": " + std::string(text) + " is longer than " + secondsText(max);
    if (e.empty())
        return d;
    // One line, whatever the text held.
    for (char& c : e)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (error)
        *error = e;
    return std::nullopt;
}
