// SPDX-License-Identifier: MIT
#pragma once
// TerminalProgress: how far a long command has got, as a bar on one stderr
// line rewritten at most five times a second, only when stderr is a terminal.
// clear() takes it away before a line of output. A label ("aligning") says
// which pass runs when there are several.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace app {

class TerminalProgress {
public:
    explicit TerminalProgress(double totalSeconds) : total_(totalSeconds), shown_(isatty(STDERR_FILENO) != 0) {}

    void setLabel(std::string label) { label_ = std::move(label); }
    void update(double seconds)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        const double f = total_ > 0 ? std::clamp(seconds / total_, 0.0, 1.0) : 0.0;
        const int width = 30;
        const int filled = int(f * width);
        std::fprintf(stderr, "\r%s[%.*s%*s] %3d%%  %s of %s", label_.empty() ? "" : (label_ + " ").c_str(), filled,
                     "##############################", width - filled, "", int(f * 100), clock(seconds).c_str(),
                     clock(total_).c_str());
        std::fflush(stderr);
        visible_ = true;
    }
    void clear()
    {
        if (shown_ && visible_) {
            std::fprintf(stderr, "\r%*s\r", 80, "");
            std::fflush(stderr);
        }
        visible_ = false;
        last_ = {};
    }

    static std::string clock(double seconds)
    {
        const auto s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
        char text[32];
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
        return text;
    }

private:
    double total_;
    bool shown_;
    bool visible_ = false;
    std::string label_;
    std::chrono::steady_clock::time_point last_ {};
};

} // namespace app
