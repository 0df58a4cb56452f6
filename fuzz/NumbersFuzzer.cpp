// SPDX-License-Identifier: MIT
// Any bytes as a number or a duration typed on the command line (--seconds,
// --balance, --seed, --sleep-timer, --fade, --fade-out). What is taken must be
// exactly what the text says in the notation --help promises: checked against
// a plain reading of the digits here, and durations against their own bounds.
#include "fuzz/Fault.h"
#include "app/Duration.h"
#include "app/Numbers.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what, std::string_view text)
{
    fuzz::fault(std::string(what) + ": \"" + std::string(text) + "\"");
}

bool allDigits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

void checkWholeNumber(std::string_view text)
{
    const auto value = app::parseWholeNumber(text);
    // The digits read one by one, with overflow noticed.
    unsigned __int128 expected = 0;
    bool fits = allDigits(text);
    for (char c : text) {
        if (!fits)
            break;
        expected = expected * 10 + unsigned(c - '0');
        fits = expected <= UINT64_MAX;
    }
    if (value.has_value() != fits || (value && *value != uint64_t(expected)))
        fault("parseWholeNumber", text);
}

void checkDecimalNumber(std::string_view text, bool allowNegative)
{
    const auto value = app::parseDecimalNumber(text, allowNegative);
    if (!value)
        return;
    if (!allowNegative && (text.front() == '-' || *value < 0))
        fault("parseDecimalNumber took a sign it should refuse", text);
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-'))
            fault("parseDecimalNumber took a character that is not plain notation", text);
    // Exactly what the C library reads from the same digits.
    const std::string copy(text);
    char* end = nullptr;
    const double expected = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || expected != *value)
        fault("parseDecimalNumber read another value", text);
}

void checkDuration(std::string_view text, std::string_view bounds)
{
    using namespace std::chrono;
    const auto d = parseDuration(text);
    if (d) {
        if (*d < milliseconds(0) || *d > hours(24 * 366))
            fault("parseDuration out of its range", text);
        // Whatever was typed, the same length written in seconds reads back the same.
        const auto again = parseDuration(std::to_string(duration_cast<seconds>(*d).count()) + "s");
        if (!again || *again != *d)
            fault("parseDuration does not read its own value back", text);
        for (char c : text)
            if (!((c >= '0' && c <= '9') || c == 'h' || c == 'm' || c == 's'))
                fault("parseDuration took a character it should refuse", text);
    }
    // The option's bounds from the other bytes; the answer is in them, or a one-line error.
    const milliseconds min(bounds.size() > 0 ? uint8_t(bounds[0]) * 1000LL : 0);
    const milliseconds max = min + milliseconds(bounds.size() > 1 ? uint8_t(bounds[1]) * 60000LL : 3600000LL);
    std::string error;
    const auto option = durationOption("--fade", text, min, max, &error);
    if (option) {
        if (*option < min || *option > max || !d || *option != *d)
            fault("durationOption gave a value outside its bounds", text);
    } else if (error.empty() || error.find('\n') != std::string::npos || error.find('\r') != std::string::npos) {
        fault("durationOption refused without one line", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // Two bytes at the end choose the duration option's bounds; all of it is a text too.
    const std::string_view text = all.substr(0, size >= 2 ? size - 2 : size);
    const std::string_view bounds = size >= 2 ? all.substr(size - 2) : std::string_view();
    for (std::string_view t : {all, text}) {
        checkWholeNumber(t);
        checkDecimalNumber(t, false);
        checkDecimalNumber(t, true);
    }
    checkDuration(all, {});
    checkDuration(text, bounds);
    return 0;
}
