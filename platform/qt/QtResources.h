// SPDX-License-Identifier: MIT
#pragma once
// The desktop's read-only resources (layouts, images, the samples folder). They
// sit in share/noisebed beside the executable's bin folder, which holds both in
// the build tree (build/app/noisebed -> build/share/noisebed) and once installed
// (bin/noisebed -> share/noisebed). NOISEBED_RESOURCES overrides it.
#include "platform/Files.h"

#include <string>
#include <vector>

namespace platform::qt {

class QtResources : public platform::Resources {
public:
    std::vector<std::string> pathsForResourcesOfType(const std::string& type, const std::string& directory) override;
    std::string pathForResource(const std::string& name) override;

    // The folder the resources are read from (no trailing slash).
    static std::string resourcesDirectory();
};

} // namespace platform::qt
