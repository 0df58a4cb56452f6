// SPDX-License-Identifier: MIT
#include "recorder/RecordStore.h"

#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Services.h"

namespace RecordStore {

std::string documentsDirectory()
{
    return platform::services().files->documentsDirectory();
}

bool isBareName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string fileInDocs(const std::string& name)
{
    if (!isBareName(name)) {
        HXLog("refused file name: %@", name);
        return {};
    }
    return platform::stringWithFormat("%@/%@", documentsDirectory(), name);
}

platform::Url urlInDocs(const std::string& name)
{
    const std::string path = fileInDocs(name);
    if (path.empty())
        return {};
    return platform::Url::URLWithString(platform::Url::addingPercentEscapes(path));
}

std::string unusedName(platform::FileManager* files, const std::string& folder, const std::string& name)
{
    if (!files->fileExistsAtPath(folder + "/" + name))
        return name;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string candidate = name;
    for (int take = 2; take < 10000; ++take) {
        candidate = platform::stringWithFormat("%@_%d%@", stem, take, extension);
        if (!files->fileExistsAtPath(folder + "/" + candidate))
            break;
    }
    return candidate;
}

} // namespace RecordStore
