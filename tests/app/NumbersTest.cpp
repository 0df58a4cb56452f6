// SPDX-License-Identifier: MIT
// The command line's number readers on what users and scripts really type,
// including what the C library would have let through.
#include "app/Numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using app::parseDecimalNumber;
using app::parseWholeNumber;

// Only ASCII digits up to UINT64_MAX are accepted, with leading zeros allowed; a sign, a space,
// hex, an exponent, a point, another script's digit or an empty string gives nullopt.
TEST(NumbersTest, WholeNumbersAreDigitsOnly)
{
    const struct {
        std::string text;
        std::optional<uint64_t> value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt}, // one past 64 bits
        {"", std::nullopt},
        {" -1", std::nullopt}, // strtoull makes this 2^64-1
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x1", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"١", std::nullopt}, // a digit of another script
    };
    // The text is traced in quotes so that leading and trailing spaces show.
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(parseWholeNumber(c.text), c.value);
    }
}

// Accepted are digits with at most one point that has digits on both sides, and a leading minus
// only when allowNegative is set; a plus, an exponent, inf, nan, a comma or a value beyond a
// double gives nullopt.
TEST(NumbersTest, DecimalNumbersArePlainNotation)
{
    const struct {
        std::string text;
        bool allowNegative;
        std::optional<double> value;
    } cases[] = {
        {"5", false, 5.0},
        {"1.5", false, 1.5},
        {"0.25", false, 0.25},
        {"28800", false, 28800.0},
        {"-1", true, -1.0},
        {"-0.5", true, -0.5},
        {"-1", false, std::nullopt},
        {"+5", false, std::nullopt},
        {"+5", true, std::nullopt},
        {" 1", false, std::nullopt},
        {"1 ", false, std::nullopt},
        {"0x1", false, std::nullopt},
        {"1e3", false, std::nullopt},
        {"inf", false, std::nullopt},
        {"nan", true, std::nullopt},
        {".5", false, std::nullopt},
        {"5.", false, std::nullopt},
        {"1,5", false, std::nullopt},
        {"--1", true, std::nullopt},
        {"", false, std::nullopt},
        {"-", true, std::nullopt},
        {std::string(400, '9'), false, std::nullopt}, // beyond a double
    };
    // The quotes show spaces, and the all-nines case shows as a long line of nines.
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(parseDecimalNumber(c.text, c.allowNegative), c.value);
    }
}
