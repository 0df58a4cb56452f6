// SPDX-License-Identifier: MIT
// Any bytes as a number typed on the command line (--seconds, --balance,
// --seed, --threshold-db). What is taken must be exactly what the text says in
// the notation --help promises: checked against a plain reading of the digits
// here. Durations have a target of their own (DurationFuzzer).
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"
#include "app/Numbers.h"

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
    __extension__ typedef unsigned __int128 Wide;
    Wide expected = 0;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HeapBound heap("numbers", size_t(1) << 20);
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The input without its last two bytes is a text too (their seeds end in two bytes of their own).
    const std::string_view text = all.substr(0, size >= 2 ? size - 2 : size);
    for (std::string_view t : {all, text}) {
        checkWholeNumber(t);
        checkDecimalNumber(t, false);
        checkDecimalNumber(t, true);
    }
    return 0;
}
