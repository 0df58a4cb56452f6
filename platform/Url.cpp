// SPDX-License-Identifier: MIT
#include "platform/Url.h"

#include <cctype>

namespace platform {

namespace {

bool isUnreserved(unsigned char c)
{
    // RFC 3986 unreserved characters plus the path delimiters the store's paths use.
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/' || c == ':' || c == '@'
        || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ','
        || c == ';' || c == '=';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Url Url::URLWithString(const std::string& text)
{
    Url url;
    for (unsigned char c : text) {
        // A URL string holds no raw spaces, control characters or non-ASCII bytes.
        if (c <= 0x20 || c >= 0x7f)
            return url;
    }
    url.text_ = text;
    return url;
}

Url Url::fileURLWithPath(const std::string& path)
{
    Url url;
    url.text_ = "file://" + addingPercentEscapes(path);
    return url;
}

std::string Url::addingPercentEscapes(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first: byte 0xC3 becomes "%C3".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Url::removingPercentEscapes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it is, so "%zz" stays "%zz".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Url::path() const
{
    std::string rest = text_;
    if (rest.rfind("file://", 0) == 0)
        rest = rest.substr(7);
    return removingPercentEscapes(rest);
}

} // namespace platform
