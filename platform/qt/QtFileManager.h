// SPDX-License-Identifier: MIT
#pragma once
// The desktop's file service: the recordings live in the user's data folder,
// $XDG_DATA_HOME/noisebed/Documents (~/.local/share/noisebed/Documents when
// XDG_DATA_HOME is unset), made on first use. Main thread, no state of its own.
#include "platform/Files.h"

#include <string>
#include <vector>

namespace platform::qt {

class QtFileManager : public platform::FileManager {
public:
    std::string documentsDirectory() override;
    bool contentsOfDirectoryAtPath(const std::string& path, std::vector<std::string>* names,
                                   platform::Error* error) override;
    bool fileExistsAtPath(const std::string& path) override;
    bool isDeletableFileAtPath(const std::string& path) override;
    bool removeItemAtPath(const std::string& path, platform::Error* error) override;
    bool entriesOfDirectoryAtPath(const std::string& path, std::vector<platform::DirectoryEntry>* entries,
                                  platform::Error* error) override;
    platform::EntryKind kindOfItemAtPath(const std::string& path) override;
};

} // namespace platform::qt
