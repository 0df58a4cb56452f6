// SPDX-License-Identifier: MIT
#pragma once
// Numbers typed on the command line, read strictly: what --help promises and
// nothing else. The C library's readers take leading blanks, a '+', a base
// prefix, exponents, "inf" and "nan", and strtoull even turns " -1" into
// 2^64-1; a value the user did not mean to give must be refused, not guessed.
#include <cstdint>
#include <optional>
#include <string_view>

namespace app {

// A whole number in decimal digits ("0", "42", "007"), nothing else: no sign,
// no blank, no base prefix. Nothing when the text is not one or does not fit.
std::optional<uint64_t> parseWholeNumber(std::string_view text);

// A number in plain decimal notation: digits with an optional fraction ("5",
// "1.5", "0.25", ".5" is refused), and a leading '-' only when allowNegative.
// No '+', no blank, no exponent, no hex, no inf or nan.
std::optional<double> parseDecimalNumber(std::string_view text, bool allowNegative = false);

} // namespace app
