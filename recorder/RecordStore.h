// SPDX-License-Identifier: MIT
#pragma once
// The recording store: one flat folder, the documents directory, whose listing
// is the store (no index). A recording is named between modules by its bare file
// name; paths and URLs are made from that name on demand here and never kept.
//
// Only bare names reach the file system: an empty name, "." or "..", or one that
// holds "/" or a NUL byte is refused, so no caller can reach outside the folder.
#include "platform/Files.h"
#include "platform/Url.h"

#include <string>

namespace RecordStore {

// The store's folder, asked of the platform on every call.
std::string documentsDirectory();
// True for a name that can only mean a file directly inside the store.
bool isBareName(const std::string& name);
// "<documents>/<name>"; "" (and a log line) for a refused name.
std::string fileInDocs(const std::string& name);
// The escaped path of fileInDocs() as a URL without scheme; an empty Url for a
// refused name, which no player or recorder opens.
platform::Url urlInDocs(const std::string& name);
// The name itself when folder holds no file of that name; otherwise the first
// free one of "<stem>_2<ext>", "<stem>_3<ext>", ... The suffix keeps the name
// parsing to the same date and time, and sorting after the plain name, so two
// takes within one second never replace each other.
std::string unusedName(platform::FileManager* files, const std::string& folder, const std::string& name);

} // namespace RecordStore
