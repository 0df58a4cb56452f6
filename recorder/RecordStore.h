// SPDX-License-Identifier: MIT
#pragma once
// The recording store: one flat folder, the documents directory, whose listing
// is the store (no index). A recording is named between modules by its bare file
// name; paths and URLs are made from that name on demand here and never kept.
//
// Only bare names reach the file system: an empty name, "." or "..", or one that
// holds "/" or a NUL byte is refused, so no caller can reach outside the folder.
// Only regular files and symbolic links (the links themselves, never what they
// point to) are takes: a folder or a device that happens to carry a take's name
// is neither listed nor removed.
//
// A removed take goes to the desktop's Trash when there is one that can take it,
// and can be put back from there during the session. Where no Trash can take it
// (the store on a drive without one) nothing is erased: the caller asks the user
// and erases it for good with eraseFile(). Erasing unlinks the one entry, never a
// tree. Main thread only.
#include "platform/Files.h"
#include "platform/Url.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
struct Error;
}

namespace RecordStore {

// The store's folder, asked of the platform on every call.
std::string documentsDirectory();
// True for a name that can only mean a file directly inside the store.
bool isBareName(const std::string& name);
// "<documents>/<name>"; "" for a refused name (with a log line) or no name at all (silently).
std::string fileInDocs(const std::string& name);
// The escaped path of fileInDocs() as a URL without scheme; an empty Url for a
// refused or empty name, which no player or recorder opens.
platform::Url urlInDocs(const std::string& name);
// The name itself when folder holds no file of that name; otherwise the first
// free one of "<stem>_2<ext>", "<stem>_3<ext>", ... The suffix keeps the name
// parsing to the same date and time, and sorting after the plain name, so two
// takes within one second never replace each other.
std::string unusedName(platform::FileManager* files, const std::string& folder, const std::string& name);

// The form a name takes as the last component of urlInDocs(): what a URL's text
// is compared with, so that names with spaces, "%" or bytes that are not UTF-8
// match their own URL.
std::string escapedName(const std::string& name);

struct StoredFile {
    std::string name;
    std::int64_t size = 0; // in bytes; of the file a link points to, when it points to one
};
// The store's regular files and symbolic links, in no particular order; false
// (and *error) when the folder cannot be listed.
bool listFiles(std::vector<StoredFile>* files, platform::Error* error);

enum class Removal { Failed, MovedToTrash, Deleted, NoTrash };
// Moves the named take into the Trash (see above); NoTrash, with the take left
// in place and a log line, when no Trash can take it. Anything that is not a
// regular file or a link is left alone (Failed, and a log line).
Removal removeFile(const std::string& name);
// Deletes the named take for good (unlinks it: a link goes, never what it points
// to): Deleted, or Failed with a log line.
Removal eraseFile(const std::string& name);
// True while the named take is still in the store after the Trash could not take it.
bool isRefusedByTrash(const std::string& name);
// True while the named take, removed this session, lies in the Trash where it was put.
bool isInTrash(const std::string& name);
// Puts the named take back from the Trash; false (and a log line) when it is not
// there any more or the store holds a new file of that name.
bool restoreFromTrash(const std::string& name);

// Whole seconds of audio in a take of the recorder's format (8000 Hz, 2 channels,
// 16 bits) of that many bytes.
int takeSeconds(std::int64_t bytes);

} // namespace RecordStore
