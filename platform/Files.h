// SPDX-License-Identifier: MIT
#pragma once
// The file, resource and time services the engines and screens use: the
// documents directory that holds the recordings, directory listings and
// deletion, the bundled resources, and the local wall-clock time.
#include "platform/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What an entry of a folder is, the entry itself (a symbolic link is not followed).
enum class EntryKind { None, RegularFile, SymbolicLink, Directory, Other };

struct DirectoryEntry {
    std::string name;
    EntryKind kind = EntryKind::None;
    std::int64_t size = 0; // bytes; of what a link points to, when it points to a file
};

class FileManager {
public:
    virtual ~FileManager() = default;
    // The recordings' folder; made on first use.
    virtual std::string documentsDirectory() = 0;
    // Entry names without directory, or false and *error filled in.
    virtual bool contentsOfDirectoryAtPath(const std::string& path, std::vector<std::string>* names,
                                           Error* error) = 0;
    virtual bool fileExistsAtPath(const std::string& path) = 0;
    virtual bool isDeletableFileAtPath(const std::string& path) = 0;
    virtual bool removeItemAtPath(const std::string& path, Error* error) = 0;
    // The folder's entries with their kinds and sizes, or false and *error filled in.
    virtual bool entriesOfDirectoryAtPath(const std::string& path, std::vector<DirectoryEntry>* entries,
                                          Error* error) = 0;
    // What lies at path, without following a symbolic link; None when nothing does.
    virtual EntryKind kindOfItemAtPath(const std::string& path) = 0;
};

class Resources {
public:
    virtual ~Resources() = default;
    // Absolute paths of the resources with the extension type (".wav") in the
    // resource folder directory ("samples"), in a fixed order.
    virtual std::vector<std::string> pathsForResourcesOfType(const std::string& type,
                                                             const std::string& directory) = 0;
    // Absolute path of a named resource ("led_on.png", "HXViewController.ui"), or "".
    virtual std::string pathForResource(const std::string& name) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Now, in local time, with a pattern of yyyy MM dd HH mm ss fields ("yyyy_MM_dd_HH_mm_ss").
    virtual std::string stringFromNow(const std::string& pattern) = 0;
    // The same for the moment that many seconds before now (a take that began
    // before it was known to be one).
    virtual std::string stringFromSecondsAgo(const std::string& pattern, double secondsAgo)
    {
        (void)secondsAgo;
        return stringFromNow(pattern);
    }
};

} // namespace platform
