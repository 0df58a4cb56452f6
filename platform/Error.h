// SPDX-License-Identifier: MIT
#pragma once
// A failed platform call's error: what the engines log is its description.
#include <string>

namespace platform {

struct Error {
    std::string localizedDescription;
};

} // namespace platform
