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

} // namespace RecordStore
