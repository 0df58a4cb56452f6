// SPDX-License-Identifier: MIT
#include "platform/qt/QtFileManager.h"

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
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::qt {

namespace {

// Trailing slashes go first, so "/a/b/" and "/a/b" both give "/a". A bare name gives "." and "/x"
// gives "/". The loop keeps at least one character, so "/" stays "/" and is its own parent.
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

// Last path component for messages. QFileInfo gives an empty name for a path that ends in a slash.
std::string displayName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

} // namespace

// Recomputed from the environment on each call. The result of mkpath is ignored, so the path is
// returned even when the folder could not be made.
std::string QtFileManager::documentsDirectory()
{
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME falls back to Qt's idea of the home folder.
        base = std::string(home && home[0] ? home : QDir::homePath().toStdString()) + "/.local/share";
    }
    // cleanPath folds doubled and trailing slashes, so an XDG_DATA_HOME of "/data/" joins without
    // a "//".
    const std::string dir = QDir::cleanPath(QString::fromStdString(base + "/noisebed/Documents")).toStdString();
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

bool QtFileManager::contentsOfDirectoryAtPath(const std::string& path, std::vector<std::string>* names,
                                              platform::Error* error)
{
    std::error_code ec;
    // The error_code form turns a missing or unreadable folder into a false return here instead of
    // an exception.
    std::filesystem::directory_iterator it(path, ec);
    if (ec) {
        if (error)
            error->localizedDescription =
                "The folder \"" + displayName(path) + "\" could not be listed (" + ec.message() + ").";
        return false;
    }
    std::vector<std::string> found;
    // Names only, without the folder. directory_iterator never yields "." or "..".
    for (const auto& entry : it)
        found.push_back(entry.path().filename().string());
    // The file system's own order changes with its history; a sorted list does not.
    std::sort(found.begin(), found.end());
    if (names)
        *names = std::move(found);
    return true;
}

namespace {

// Callers pass modes from lstat-style calls, so a link stays a link and is never reported as its
// target. Sockets, pipes and devices become Other.
platform::EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return platform::EntryKind::RegularFile;
    if (S_ISLNK(mode))
        return platform::EntryKind::SymbolicLink;
    if (S_ISDIR(mode))
        return platform::EntryKind::Directory;
    return platform::EntryKind::Other;
}

} // namespace

bool QtFileManager::entriesOfDirectoryAtPath(const std::string& path, std::vector<platform::DirectoryEntry>* entries,
                                             platform::Error* error)
{
    // The folder is opened with opendir so that each entry can be examined relative to it through
    // its descriptor.
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        if (error)
            error->localizedDescription =
                "The folder \"" + displayName(path) + "\" could not be listed (" + std::strerror(errno) + ").";
        return false;
    }
    std::vector<platform::DirectoryEntry> found;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Unlike directory_iterator, readdir does return the dot entries.
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW describes the entry itself. An entry removed between readdir and
        // this call is left out rather than failing the whole listing.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        platform::DirectoryEntry entry{name, kindOf(st.st_mode), static_cast<std::int64_t>(st.st_size)};
        // A link gets its target's size when the target is a regular file. A dangling link, or one
        // to a folder, gets 0, and flags 0 make fstatat follow the link.
        if (entry.kind == platform::EntryKind::SymbolicLink) {
            struct stat target {};
            entry.size = ::fstatat(fd, e->d_name, &target, 0) == 0 && S_ISREG(target.st_mode)
                             ? static_cast<std::int64_t>(target.st_size) : 0;
        }
        found.push_back(std::move(entry));
    }
    ::closedir(dir);
    // Entries stay in readdir's order, unsorted, unlike the names from contentsOfDirectoryAtPath.
    if (entries)
        *entries = std::move(found);
    return true;
}

platform::EntryKind QtFileManager::kindOfItemAtPath(const std::string& path)
{
    struct stat st {};
    // lstat reports a dangling link as SymbolicLink. An empty path, or one that cannot be
    // examined, gives None.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return platform::EntryKind::None;
    return kindOf(st.st_mode);
}

bool QtFileManager::fileExistsAtPath(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a dangling link counts as absent here even though kindOfItemAtPath
    // still sees it.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool QtFileManager::isDeletableFileAtPath(const std::string& path)
{
    // Removing an entry needs write and search rights on its folder, not on the entry.
    struct stat st {};
    // The entry itself must exist; lstat is used so that a dangling link counts.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return false;
    // "/a/b.wav" checks "/a". access tests with the real user and group ids, not the effective
    // ones.
    return ::access(parentOf(path).c_str(), W_OK | X_OK) == 0;
}

bool QtFileManager::removeItemAtPath(const std::string& path, platform::Error* error)
{
    // One unlink of the entry itself: a link goes, never what it points to, and a folder (or whatever took the
    // name since the caller looked) is refused whole instead of being emptied.
    if (!path.empty() && ::unlink(path.c_str()) == 0)
        return true;
    // An empty path never reaches unlink and is reported as missing. errno is read here, before
    // building the message below can change it.
    const int err = path.empty() ? ENOENT : errno;
    if (error)
        error->localizedDescription = "\"" + displayName(path) + "\" could not be removed ("
            + (err == EISDIR ? std::string("it is a folder") : std::string(std::strerror(err))) + ").";
    return false;
}

} // namespace platform::qt
