// SPDX-License-Identifier: MIT
#include "platform/qt/QtTrash.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::qt {

namespace {

std::string nameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Moves from to to unless something already exists at to.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: check, then move (the store is ours alone, so nothing comes between).
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

bool QtTrash::trashItemAtPath(const std::string& path, std::string* trashedPath, platform::Error* error)
{
    // Qt keeps the freedesktop.org rules (the home Trash, or the volume's own, and the .trashinfo beside the file).
    QFile file(QString::fromStdString(path));
    if (!file.moveToTrash()) {
        if (error)
            error->localizedDescription = file.errorString().toStdString();
        return false;
    }
    if (trashedPath)
        *trashedPath = file.fileName().toStdString();
    return true;
}

bool QtTrash::restoreItem(const std::string& trashedPath, const std::string& originalPath, platform::Error* error)
{
    const int err = renameNoReplace(trashedPath, originalPath);
    if (err != 0) {
        if (error)
            error->localizedDescription = "\"" + nameOf(trashedPath) + "\" could not be put back (" +
                                          (err == EEXIST ? std::string("a file of that name is there now")
                                                         : std::string(std::strerror(err))) +
                                          ").";
        return false;
    }
    // <trash>/files/<name> is described by <trash>/info/<name>.trashinfo.
    const std::string trashRoot = folderOf(folderOf(trashedPath));
    const std::string info = trashRoot + "/info/" + nameOf(trashedPath) + ".trashinfo";
    ::unlink(info.c_str());
    return true;
}

} // namespace platform::qt
