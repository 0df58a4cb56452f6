// SPDX-License-Identifier: MIT
#include "recorder/NightStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NightStore {

namespace {

constexpr const char* kPrefix = "night_";
constexpr const char* kSuffix = ".night";

// lstat also counts a dangling symbolic link as existing, so its name is not reused.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string folder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is to be ignored, as for every XDG variable.
    if (state && state[0] == '/')
        return std::string(state) + "/noisebed/nights";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/noisebed/nights";
    // Empty when neither variable is an absolute path; makeFolder and list treat that as having no
    // folder.
    return {};
}

bool makeFolder(std::string* why)
{
    const std::string path = folder();
    if (path.empty()) {
        *why = "no folder for the nights (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    // Makes each prefix of the path in turn. For "/h/a/n" it makes "/h", "/h/a" and then "/h/a/n",
    // because the last find gives npos and substr takes the whole path. Starting at 1 skips the
    // root's slash, and EEXIST is tolerated.
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = "\"" + part + "\" cannot be made: " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    // EEXIST may have come from a file rather than a folder, so the result is checked.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "\"" + path + "\" is not a folder";
        return false;
    }
    return true;
}

std::string nameFor(int64_t startMs, int32_t utcOffsetSeconds)
{
    // Adding the offset and formatting with gmtime gives the local wall-clock time, named
    // night_YYYY_MM_DD_hh_mm_ss.night.
    const std::time_t local = std::time_t(startMs / 1000 + utcOffsetSeconds);
    std::tm tm {};
    ::gmtime_r(&local, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s%04d_%02d_%02d_%02d_%02d_%02d%s", kPrefix, tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, kSuffix);
    return text;
}

std::string unusedPath(const std::string& dir, int64_t startMs, int32_t utcOffsetSeconds)
{
    const std::string name = nameFor(startMs, utcOffsetSeconds);
    std::string path = dir + "/" + name;
    const std::string stem = name.substr(0, name.size() - std::strlen(kSuffix));
    // Tries _2 up to _999. If all are taken, the last candidate is returned as it is, and the
    // writer's exclusive open refuses it.
    for (int n = 2; exists(path) && n < 1000; ++n)
        path = dir + "/" + stem + "_" + std::to_string(n) + kSuffix;
    return path;
}

std::vector<std::string> list()
{
    std::vector<std::string> names;
    const std::string dir = folder();
    if (dir.empty())
        return {};
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return {};
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Keeps only names with the prefix, the suffix and at least one character between them.
        if (name.size() > std::strlen(kPrefix) + std::strlen(kSuffix) && name.rfind(kPrefix, 0) == 0
            && name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0)
            names.push_back(name);
    }
    ::closedir(d);
    // The names' fields run from the year down, with "_2" suffixes after the plain name: newest first.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string sa = a.substr(0, a.size() - std::strlen(kSuffix));
        const std::string sb = b.substr(0, b.size() - std::strlen(kSuffix));
        // Stems without the suffix are compared in reverse byte order. Since the date fields run
        // from the year down, later starts come first.
        return sb < sa;
    });
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& n : names)
        paths.push_back(dir + "/" + n);
    return paths;
}

int32_t utcOffsetAt(int64_t ms)
{
    const std::time_t t = std::time_t(ms / 1000);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    // tm_gmtoff is the offset east of UTC in seconds at that moment, including daylight saving.
    return int32_t(tm.tm_gmtoff);
}

} // namespace NightStore
