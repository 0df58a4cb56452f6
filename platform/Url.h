// SPDX-License-Identifier: MIT
#pragma once
// A URL as the recording store forms it: made from a string (usually an absolute
// path with percent escapes added), kept as that string. The players and the
// recorder open the file it names.
#include <string>

namespace platform {

class Url {
public:
    Url() = default;

    // Nothing (an empty Url) when the text is not a valid URL string.
    static Url URLWithString(const std::string& text);
    static Url fileURLWithPath(const std::string& path);

    // Percent-escapes what a URL may not hold as it is (UTF-8 bytes, spaces, ...).
    static std::string addingPercentEscapes(const std::string& text);
    static std::string removingPercentEscapes(const std::string& text);

    bool isEmpty() const { return text_.empty(); }
    const std::string& absoluteString() const { return text_; }
    // The file system path the URL names ("file://" stripped, escapes removed).
    std::string path() const;

private:
    std::string text_;
};

} // namespace platform
