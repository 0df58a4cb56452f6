// SPDX-License-Identifier: MIT
#pragma once
// The desktop's file, resource and clock services.
// - QtFileManager: the recordings live in the user's data folder,
//   $XDG_DATA_HOME/noisebed/Documents (~/.local/share/noisebed/Documents when
//   XDG_DATA_HOME is unset), made on first use.
// - QtResources: the read-only resources (layouts, images, the samples folder)
//   sit in share/noisebed beside the executable's bin folder, which holds both in
//   the build tree (build/app/noisebed -> build/share/noisebed) and once
//   installed (bin/noisebed -> share/noisebed). NOISEBED_RESOURCES overrides it.
// - QtClock: the local wall-clock time, formatted with ASCII digits whatever
//   the user's locale.
#include "platform/Files.h"

#include <string>
#include <vector>

class QtFileManager : public platform::FileManager {
public:
    std::string documentsDirectory() override;
    bool contentsOfDirectoryAtPath(const std::string& path, std::vector<std::string>* names,
                                   platform::Error* error) override;
    bool fileExistsAtPath(const std::string& path) override;
    bool isDeletableFileAtPath(const std::string& path) override;
    bool removeItemAtPath(const std::string& path, platform::Error* error) override;
};

class QtResources : public platform::Resources {
public:
    std::vector<std::string> pathsForResourcesOfType(const std::string& type, const std::string& directory) override;
    std::string pathForResource(const std::string& name) override;

    // The folder the resources are read from (no trailing slash).
    static std::string resourcesDirectory();
};

class QtClock : public platform::Clock {
public:
    std::string stringFromNow(const std::string& pattern) override;
};
