// SPDX-License-Identifier: MIT
#pragma once
// What the tests that record through the real sound server find in the records
// folder: every name in it, sorted, whatever the file (a take, a stray file).
#include "recorder/RecordStore.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> storeFiles()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(RecordStore::documentsDirectory()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
