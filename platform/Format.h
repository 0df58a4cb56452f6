// SPDX-License-Identifier: MIT
#pragma once
// printf-style formatting that also understands "%@" (an object's description:
// here any string-like argument), so the log and file-name formats of the
// system can be written exactly as they read.
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

namespace detail {

inline void appendConversion(std::string& out, const std::string& directive, const std::string& s)
{
    if (directive == "%@" || directive == "%s") {
        out += s;
        return;
    }
    // Any other conversion given a string: print it as text rather than misread memory.
    out += s;
}

template <typename T>
void appendConversion(std::string& out, const std::string& directive, const T& v)
{
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        appendConversion(out, directive, std::string(std::string_view(v)));
    } else if constexpr (std::is_pointer_v<T>) {
        char buf[32];
        int n = std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(v));
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        // Rebuild the conversion with a length that matches what is passed, so a
        // "%ld" given an int (or "%d" given a 64-bit value) is still well defined.
        std::string base;
        for (char c : directive.substr(0, directive.size() - 1))
            if (std::string_view("hlLqjzt").find(c) == std::string_view::npos)
                base += c;
        char conv = directive.back();
        if (conv == '@')
            conv = std::is_floating_point_v<T> ? 'g' : 'd';
        char buf[128];
        int n;
        if (std::string_view("eEfFgGaA").find(conv) != std::string_view::npos)
            n = std::snprintf(buf, sizeof buf, (base + conv).c_str(), static_cast<double>(v));
        else if (conv == 'c')
            n = std::snprintf(buf, sizeof buf, (base + conv).c_str(), static_cast<int>(v));
        else if (conv == 'd' || conv == 'i')
            n = std::snprintf(buf, sizeof buf, (base + "ll" + conv).c_str(), static_cast<long long>(v));
        else
            n = std::snprintf(buf, sizeof buf, (base + "ll" + conv).c_str(), static_cast<unsigned long long>(v));
        if (n > 0)
            out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
    } else {
        static_assert(std::is_arithmetic_v<T>, "unsupported format argument");
    }
}

// Finds the next conversion in fmt starting at pos, copying literal text to out.
// Returns the conversion text ("%d", "%ld", "%@", ...) or "" at the end.
inline std::string nextConversion(std::string_view fmt, size_t& pos, std::string& out)
{
    while (pos < fmt.size()) {
        char c = fmt[pos];
        if (c != '%') {
            out += c;
            ++pos;
            continue;
        }
        if (pos + 1 < fmt.size() && fmt[pos + 1] == '%') {
            out += '%';
            pos += 2;
            continue;
        }
        size_t start = pos++;
        while (pos < fmt.size() && std::string_view("-+ #0123456789.hlLqjzt").find(fmt[pos]) != std::string_view::npos)
            ++pos;
        if (pos < fmt.size())
            ++pos;
        return std::string(fmt.substr(start, pos - start));
    }
    return {};
}

inline void formatRest(std::string& out, std::string_view fmt, size_t pos)
{
    // Conversions left without an argument are copied literally.
    for (std::string directive = nextConversion(fmt, pos, out); !directive.empty(); directive = nextConversion(fmt, pos, out))
        out += directive;
}

template <typename T, typename... Rest>
void formatRest(std::string& out, std::string_view fmt, size_t pos, const T& first, const Rest&... rest)
{
    std::string directive = nextConversion(fmt, pos, out);
    if (directive.empty())
        return;
    appendConversion(out, directive, first);
    formatRest(out, fmt, pos, rest...);
}

} // namespace detail

// stringWithFormat("record_%@.wav", stamp), stringWithFormat("type: %d, next in %ld", t, n)
template <typename... Args>
std::string stringWithFormat(std::string_view fmt, const Args&... args)
{
    std::string out;
    out.reserve(fmt.size() + 16 * sizeof...(Args));
    detail::formatRest(out, fmt, 0, args...);
    return out;
}

} // namespace platform
