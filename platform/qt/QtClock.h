// SPDX-License-Identifier: MIT
#pragma once
// The local wall-clock time, formatted with ASCII digits whatever the user's locale.
#include "platform/Files.h"

#include <string>

namespace platform::qt {

class QtClock : public platform::Clock {
public:
    std::string stringFromNow(const std::string& pattern) override;
    std::string stringFromSecondsAgo(const std::string& pattern, double secondsAgo) override;
};

} // namespace platform::qt
