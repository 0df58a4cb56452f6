// SPDX-License-Identifier: MIT
#pragma once
// The last component of a path, as error messages name files: the user knows
// their take or sample by its name, not by the folder it sits in.
#include <string>

namespace platform {

inline std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace platform
