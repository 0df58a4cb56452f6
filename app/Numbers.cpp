// SPDX-License-Identifier: MIT
#include "app/Numbers.h"

#include <charconv>
#include <cmath>

namespace app {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// How many decimal digits text holds from its start.
size_t digitsAt(std::string_view text)
{
    size_t n = 0;
    while (n < text.size() && isDigit(text[n]))
        ++n;
    return n;
}

} // namespace

std::optional<uint64_t> parseWholeNumber(std::string_view text)
{
    // Every character must be a digit before from_chars runs, so "", "+5", " 5" and "0x5" are
    // refused here.
    if (text.empty() || digitsAt(text) != text.size())
        return std::nullopt;
    uint64_t value = 0;
    // Example: "18446744073709551616" (2^64) passes the digit check, but from_chars reports it out
    // of range, so nothing is returned.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt; // too large for 64 bits
    return value;
}

std::optional<double> parseDecimalNumber(std::string_view text, bool allowNegative)
{
    std::string_view rest = text;
    // Only rest loses the '-'; text keeps it, so from_chars below still reads the sign, and "-"
    // alone fails because no digits follow.
    if (allowNegative && !rest.empty() && rest.front() == '-')
        rest.remove_prefix(1);
    const size_t whole = digitsAt(rest);
    if (whole == 0)
        return std::nullopt;
    rest.remove_prefix(whole);
    if (!rest.empty()) {
        if (rest.front() != '.')
            return std::nullopt;
        rest.remove_prefix(1);
        const size_t fraction = digitsAt(rest);
        // Traces: "1." has no fraction digits, so it is refused; "1.5x" has one fraction digit out
        // of two remaining characters, so it is refused too.
        if (fraction == 0 || fraction != rest.size())
            return std::nullopt;
    }
    // The text is now known to be plain notation, which from_chars reads exactly.
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // A digit string too long for a double makes from_chars report an error, and isfinite refuses
    // any infinity that still gets through.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace app
