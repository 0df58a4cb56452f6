// SPDX-License-Identifier: MIT
#include "platform/qt/QtResources.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace platform::qt {

// Looked up again on every call, with nothing cached.
std::string QtResources::resourcesDirectory()
{
    const char* env = std::getenv("NOISEBED_RESOURCES");
    // An unset or empty variable falls through to the executable's location; a set one is cleaned,
    // so "/opt/nb/res/" becomes "/opt/nb/res".
    if (env && env[0])
        return QDir::cleanPath(QString::fromLocal8Bit(env)).toStdString();
    QString exeDir;
    // applicationDirPath needs the application object; before it exists, the /proc link to the
    // executable gives the folder, and "." is used when that link cannot be read.
    if (QCoreApplication::instance()) {
        exeDir = QCoreApplication::applicationDirPath();
    } else {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        exeDir = QString::fromStdString(ec ? std::string(".") : exe.parent_path().string());
    }
    // For example, exeDir "/usr/bin" gives "/usr/share/noisebed".
    return QDir::cleanPath(exeDir + "/../share/noisebed").toStdString();
}

std::vector<std::string> QtResources::pathsForResourcesOfType(const std::string& type, const std::string& directory)
{
    std::string suffix = type;
    // The type may come with or without its dot: "json" and ".json" both match names ending in
    // ".json"; an empty type matches every regular file.
    if (!suffix.empty() && suffix.front() != '.')
        suffix.insert(suffix.begin(), '.');
    std::string folder = resourcesDirectory();
    if (!directory.empty())
        folder += "/" + directory;
    std::vector<std::string> paths;
    std::error_code ec;
    // A missing or unreadable folder gives an empty list; an error partway through stops the walk
    // and keeps what was found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the suffix, so a file named just ".json" is skipped.
        if (!it->is_regular_file(ec) || name.size() <= suffix.size()
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        paths.push_back(folder + "/" + name);
    }
    // Sorted so the order does not depend on how the directory lists its entries.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string QtResources::pathForResource(const std::string& name)
{
    // An empty name, or any name containing "..", gives an empty path, so a lookup cannot climb
    // out of the resources folder.
    if (name.empty() || name.find("..") != std::string::npos)
        return {};
    const std::string root = resourcesDirectory();
    std::error_code ec;
    const std::string direct = root + "/" + name;
    if (std::filesystem::is_regular_file(direct, ec))
        return direct;
    // Layouts and images may be grouped in subfolders; the first one, by name, that holds it wins.
    std::vector<std::string> folders;
    // Only the root's own subfolders are searched, one level deep.
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec))
            folders.push_back(it->path().string());
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    // Empty when neither the root nor any subfolder holds the name.
    return {};
}

} // namespace platform::qt
