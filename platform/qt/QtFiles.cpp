// SPDX-License-Identifier: MIT
#include "platform/qt/QtFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Same rules as elsewhere: "/a/b/" gives "/a", "b" gives ".", "/b" gives "/", and "/" gives "/".
std::string parentOf(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// Last component of the path, used in messages. It is empty when the path ends in a slash.
std::string displayName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

} // namespace

std::string QtFileManager::documentsDirectory()
{
    // Built again from the environment on each call, and the folder is made if it is missing.
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME falls back to Qt's home path.
        base = std::string(home && home[0] ? home : QDir::homePath().toStdString()) + "/.local/share";
    }
    const std::string dir = QDir::cleanPath(QString::fromStdString(base + "/noisebed/Documents")).toStdString();
    // A failure of mkpath is not reported; the path is returned all the same.
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

bool QtFileManager::contentsOfDirectoryAtPath(const std::string& path, std::vector<std::string>* names,
                                              platform::Error* error)
{
    std::error_code ec;
    // Only opening the folder is checked here. A missing folder gives false along with the
    // system's message.
    std::filesystem::directory_iterator it(path, ec);
    if (ec) {
        if (error)
            error->localizedDescription =
                "The folder \"" + displayName(path) + "\" could not be listed (" + ec.message() + ").";
        return false;
    }
    std::vector<std::string> found;
    // Bare names, sorted below so that callers see a stable order.
    for (const auto& entry : it)
        found.push_back(entry.path().filename().string());
    // The file system's own order changes with its history; a sorted list does not.
    std::sort(found.begin(), found.end());
    if (names)
        *names = std::move(found);
    return true;
}

bool QtFileManager::fileExistsAtPath(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a dangling link counts as missing.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool QtFileManager::isDeletableFileAtPath(const std::string& path)
{
    // Removing an entry needs write and search rights on its folder, not on the entry.
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return false;
    // Removing an entry depends on rights to its folder: "/a/b.wav" checks "/a".
    return ::access(parentOf(path).c_str(), W_OK | X_OK) == 0;
}

bool QtFileManager::removeItemAtPath(const std::string& path, platform::Error* error)
{
    std::error_code ec;
    struct stat st {};
    // lstat separates a missing entry, reported with its errno, from one that exists. A dangling
    // link still passes.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        const int err = path.empty() ? ENOENT : errno;
        if (error)
            error->localizedDescription =
                "\"" + displayName(path) + "\" could not be removed (" + std::strerror(err) + ").";
        return false;
    }
    // remove_all deletes a folder together with everything in it. A link is removed as the link
    // itself, never its target.
    std::filesystem::remove_all(path, ec);
    if (ec) {
        if (error)
            error->localizedDescription = "\"" + displayName(path) + "\" could not be removed (" + ec.message() + ").";
        return false;
    }
    return true;
}

std::string QtResources::resourcesDirectory()
{
    // A non-empty environment setting overrides the location worked out from the executable.
    const char* env = std::getenv("NOISEBED_RESOURCES");
    if (env && env[0])
        return QDir::cleanPath(QString::fromLocal8Bit(env)).toStdString();
    QString exeDir;
    // Without an application object, applicationDirPath cannot be asked, so the executable's link
    // under /proc gives the folder. If that link cannot be read, "." is used.
    if (QCoreApplication::instance()) {
        exeDir = QCoreApplication::applicationDirPath();
    } else {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        exeDir = QString::fromStdString(ec ? std::string(".") : exe.parent_path().string());
    }
    // Resources sit in share beside the executable's folder: an executable in /opt/x/bin gives
    // /opt/x/share plus the program's folder name.
    return QDir::cleanPath(exeDir + "/../share/noisebed").toStdString();
}

std::vector<std::string> QtResources::pathsForResourcesOfType(const std::string& type, const std::string& directory)
{
    std::string suffix = type;
    // "wav" and ".wav" both become ".wav". An empty type matches every regular file.
    if (!suffix.empty() && suffix.front() != '.')
        suffix.insert(suffix.begin(), '.');
    std::string folder = resourcesDirectory();
    if (!directory.empty())
        folder += "/" + directory;
    std::vector<std::string> paths;
    std::error_code ec;
    // increment(ec) ends the loop at the first error instead of throwing, so a missing folder
    // gives an empty list.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // is_regular_file follows links, so a link to a file is listed. A name that is only the
        // suffix, such as ".wav", is skipped.
        if (!it->is_regular_file(ec) || name.size() <= suffix.size()
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        paths.push_back(folder + "/" + name);
    }
    // Full paths are sorted, so the order does not depend on the file system.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string QtResources::pathForResource(const std::string& name)
{
    // Any name containing "..", even "a..b.png", is refused. This keeps lookups from climbing out
    // of the resources folder.
    if (name.empty() || name.find("..") != std::string::npos)
        return {};
    const std::string root = resourcesDirectory();
    std::error_code ec;
    const std::string direct = root + "/" + name;
    if (std::filesystem::is_regular_file(direct, ec))
        return direct;
    // Layouts and images may be grouped in subfolders; the first one, by name, that holds it wins.
    std::vector<std::string> folders;
    // Only one level is searched: the direct subfolders of the root, and links to folders count as
    // folders.
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec))
            folders.push_back(it->path().string());
    // Sorting makes the first match by folder name win when two subfolders hold the same name.
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    // An empty string means not found, both at the root and in every subfolder.
    return {};
}

// The pattern uses QDateTime's format letters, applied to the local time of the call.
std::string QtClock::stringFromNow(const std::string& pattern)
{
    // The C locale keeps the digits ASCII, so file names read the same everywhere.
    return QLocale::c().toString(QDateTime::currentDateTime(), QString::fromStdString(pattern)).toStdString();
}
