// SPDX-License-Identifier: MIT
// Any bytes as a duration typed on the command line (--sleep-timer, --fade,
// --fade-out). Read two ways: as text, where what parseDuration takes must
// match the notation --help promises (read here by a grammar of its own) and
// read back the same when written in every form that notation has; and as a
// length in hours, minutes and seconds chosen by the bytes, written in one of
// those forms and read back (parse(write(x)) == x, or refused past a year).
// durationOption keeps to its bounds and answers a refusal on one line naming
// the option.
#include "app/Duration.h"
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr long long kMostSeconds = 366LL * 24 * 3600;

[[noreturn]] void fault(const std::string& what, std::string_view text)
{
    fuzz::fault("duration: " + what + ": \"" + std::string(text) + "\"");
}

// The notation, read independently of the parser: digits alone, or up to three
// parts digits+unit with units h, m, s in that order, each at most once.
std::optional<long long> grammar(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    long long total = 0;
    const char units[] = {'h', 'm', 's'};
    const long long scale[] = {3600, 60, 1};
    size_t unit = 0;
    size_t i = 0;
    bool sawUnit = false;
    while (i < text.size()) {
        long long value = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Saturated just past the limit, so no number of digits overflows it.
            value = std::min(value * 10 + (text[i] - '0'), kMostSeconds + 1);
            ++i;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        if (i == text.size()) {
            if (sawUnit)
                return std::nullopt;
            return value > kMostSeconds ? std::nullopt : std::optional<long long>(value);
        }
        while (unit < 3 && units[unit] != text[i])
            ++unit;
        if (unit == 3)
            return std::nullopt;
        total += value * scale[unit];
        if (total > kMostSeconds)
            return std::nullopt;
        ++unit;
        ++i;
        sawUnit = true;
    }
    return total;
}

// A length written in the notation: form picks bare seconds, "Ns", or h/m/s parts (with or without zero parts).
std::string written(long long h, long long m, long long s, int form)
{
    switch (form % 4) {
    case 0: return std::to_string(h * 3600 + m * 60 + s);
    case 1: return std::to_string(h * 3600 + m * 60 + s) + "s";
    case 2: return std::to_string(h) + "h" + std::to_string(m) + "m" + std::to_string(s) + "s";
    default: {
        std::string t;
        if (h)
            t += std::to_string(h) + "h";
        if (m)
            t += std::to_string(m) + "m";
        if (s || t.empty())
            t += std::to_string(s) + "s";
        return t;
    }
    }
}

void checkText(std::string_view text)
{
    const std::optional<milliseconds> d = parseDuration(text);
    const std::optional<long long> expected = grammar(text);
    if (d.has_value() != expected.has_value())
        fault(d ? "taken against the notation" : "refused within the notation", text);
    if (!d)
        return;
    if (*d != seconds(*expected))
        fault("read as " + std::to_string(d->count()) + " ms, not " + std::to_string(*expected) + " s", text);
    const long long s = *expected;
    for (int form = 0; form < 4; ++form) {
        const std::string again = written(s / 3600, s / 60 % 60, s % 60, form);
        if (parseDuration(again) != d)
            fault("does not read back as \"" + again + "\"", text);
    }
}

void checkLength(const uint8_t* data, size_t size)
{
    if (size < 7)
        return;
    const long long h = (data[0] | data[1] << 8) % 10000;
    const long long m = (data[2] | data[3] << 8) % 10000;
    const long long s = (data[4] | data[5] << 8) % 100000;
    const int form = data[6];
    const long long total = h * 3600 + m * 60 + s;
    // Bare-second forms carry only the total; the parts form needs its zero parts written.
    const std::string text = written(h, m, s, form);
    const std::optional<milliseconds> d = parseDuration(text);
    if (total > kMostSeconds) {
        if (d)
            fault("a length past a year was taken", text);
        return;
    }
    if (!d || *d != seconds(total))
        fault("does not read back as " + std::to_string(total) + " s", text);
}

void checkOption(std::string_view text, std::string_view bounds)
{
    const std::optional<milliseconds> d = parseDuration(text);
    const milliseconds min(bounds.size() > 0 ? uint8_t(bounds[0]) * 1000LL : 0);
    const milliseconds max = min + milliseconds(bounds.size() > 1 ? uint8_t(bounds[1]) * 60000LL : 3600000LL);
    std::string error;
    const std::optional<milliseconds> option = durationOption("--fade", text, min, max, &error);
    if (option) {
        if (*option < min || *option > max || !d || *option != *d)
            fault("durationOption gave a value outside its bounds", text);
        if (!error.empty())
            fault("durationOption took the value and gave an error", text);
    } else if (error.rfind("--fade", 0) != 0 || error.find('\n') != std::string::npos
               || error.find('\r') != std::string::npos) {
        fault("durationOption refused without one line naming the option", text);
    } else if (d && *d >= min && *d <= max) {
        fault("durationOption refused a duration within its bounds", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    fuzz::HeapBound heap("duration", size_t(1) << 20);
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The last two bytes choose the option's bounds; all of it is a text too.
    const std::string_view text = all.substr(0, size >= 2 ? size - 2 : size);
    const std::string_view bounds = size >= 2 ? all.substr(size - 2) : std::string_view();
    checkText(all);
    checkText(text);
    checkLength(data, size);
    checkOption(all, {});
    checkOption(text, bounds);
    return 0;
}
