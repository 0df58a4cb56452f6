// SPDX-License-Identifier: MIT
#include "recorder/RecordStore.h"

#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Services.h"

#include <map>
#include <set>

namespace RecordStore {

namespace {

// Where each take removed this session went in the Trash, by its path in the store.
std::map<std::string, std::string>& trashed()
{
    // A function-local static, built on first use and kept for the process. Its entries go only
    // when restoreFromTrash() succeeds.
    static std::map<std::string, std::string> places;
    return places;
}

} // namespace

std::string documentsDirectory()
{
    return platform::services().files->documentsDirectory();
}

bool isBareName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // std::string can hold an embedded NUL, which would cut a C path short. It is refused here
    // along with "/".
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string fileInDocs(const std::string& name)
{
    if (name.empty())
        return {}; // no current take: nothing was refused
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
    // Escaping the whole path keeps names with spaces or "%" intact in the URL. A refused name
    // never gets this far and yields a default Url.
    return platform::Url::URLWithString(platform::Url::addingPercentEscapes(path));
}

// With "a.wav" and "a_2.wav" taken, the result is "a_3.wav". A name without a dot just gains "_2".
// The stem ends at the last dot, so "x.tar.gz" becomes "x.tar_2.gz".
std::string unusedName(platform::FileManager* files, const std::string& folder, const std::string& name)
{
    if (!files->fileExistsAtPath(folder + "/" + name))
        return name;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string candidate = name;
    // When every suffix up to _9999 exists, the last candidate tried, "<stem>_9999<ext>", is
    // returned.
    for (int take = 2; take < 10000; ++take) {
        candidate = platform::stringWithFormat("%@_%d%@", stem, take, extension);
        if (!files->fileExistsAtPath(folder + "/" + candidate))
            break;
    }
    return candidate;
}

std::string escapedName(const std::string& name)
{
    return platform::Url::addingPercentEscapes(name);
}

bool listFiles(std::vector<StoredFile>* files, platform::Error* error)
{
    std::vector<platform::DirectoryEntry> entries;
    // On failure *files is left exactly as the caller passed it.
    if (!platform::services().files->entriesOfDirectoryAtPath(documentsDirectory(), &entries, error))
        return false;
    files->clear();
    files->reserve(entries.size());
    for (platform::DirectoryEntry& e : entries) {
        // Folders, devices and every other kind of entry are skipped, so they never appear as
        // takes.
        if (e.kind == platform::EntryKind::RegularFile || e.kind == platform::EntryKind::SymbolicLink)
            files->push_back(StoredFile{std::move(e.name), e.size});
    }
    return true;
}

namespace {

// The store's path of a take that is a file or a link; "" (with a log line for anything else there) otherwise.
std::string removablePath(const std::string& name)
{
    const std::string path = fileInDocs(name);
    if (path.empty())
        return {};
    const platform::EntryKind kind = platform::services().files->kindOfItemAtPath(path);
    if (kind != platform::EntryKind::RegularFile && kind != platform::EntryKind::SymbolicLink) {
        // Nothing at the path (None) is a silent failure. Anything else that is not a take gets a
        // log line.
        if (kind != platform::EntryKind::None)
            HXLog("%@ is not a file; left where it is", name);
        return {};
    }
    return path;
}

// Takes the Trash could not take, by their path in the store.
std::set<std::string>& refused()
{
    static std::set<std::string> paths;
    return paths;
}

} // namespace

Removal removeFile(const std::string& name)
{
    const std::string path = removablePath(name);
    if (path.empty())
        return Removal::Failed;
    platform::Error error;
    std::string place;
    platform::Trash* trash = platform::services().trash;
    if (trash && trash->trashItemAtPath(path, &place, &error)) {
        // A take the Trash refused earlier but accepted now is dropped from the refused set, so
        // isRefusedByTrash() stops answering true for it.
        refused().erase(path);
        trashed()[path] = place;
        return Removal::MovedToTrash;
    }
    HXLog("%@ could not go to the Trash (%@); it stays until it is deleted for good", name,
          trash ? error.localizedDescription : std::string("there is no Trash"));
    // This also covers a platform with no Trash service at all, so the caller falls back to
    // eraseFile().
    refused().insert(path);
    return Removal::NoTrash;
}

Removal eraseFile(const std::string& name)
{
    const std::string path = removablePath(name);
    if (path.empty())
        return Removal::Failed;
    // The refused mark is dropped before the unlink is tried, so it goes even when the removal
    // fails.
    refused().erase(path);
    platform::Error error;
    if (!platform::services().files->removeItemAtPath(path, &error)) {
        HXLog("%@", error.localizedDescription);
        return Removal::Failed;
    }
    HXLog("%@ deleted for good", name);
    return Removal::Deleted;
}

bool isRefusedByTrash(const std::string& name)
{
    const std::string path = fileInDocs(name);
    // True only while the file is still there. Once it is gone by other means, the stale entry
    // stops counting.
    return !path.empty() && refused().count(path) != 0
           && platform::services().files->kindOfItemAtPath(path) != platform::EntryKind::None;
}

bool isInTrash(const std::string& name)
{
    const std::string path = fileInDocs(name);
    const auto it = trashed().find(path);
    // Checks the place in the Trash, not the store. Once the Trash is emptied or the item moved,
    // this answers false.
    return it != trashed().end() &&
           platform::services().files->kindOfItemAtPath(it->second) != platform::EntryKind::None;
}

bool restoreFromTrash(const std::string& name)
{
    const std::string path = fileInDocs(name);
    const auto it = trashed().find(path);
    platform::Trash* trash = platform::services().trash;
    if (path.empty() || it == trashed().end() || !trash) {
        HXLog("%@ is not in the Trash", name);
        return false;
    }
    platform::Error error;
    if (!trash->restoreItem(it->second, path, &error)) {
        HXLog("%@ could not be put back: %@", name, error.localizedDescription);
        return false;
    }
    // The entry is dropped only after a successful restore, so a failed restore can be tried
    // again.
    trashed().erase(it);
    return true;
}

int takeSeconds(std::int64_t bytes)
{
    constexpr std::int64_t kHeader = 44;
    constexpr std::int64_t kBytesPerSecond = 8000 * 2 * 2;
    if (bytes <= kHeader)
        return 0;
    // 8000 × 2 × 2 = 32000 bytes per second after a 44-byte header, rounded to the nearest second.
    // For example, 44 + 48000 bytes gives (48000 + 16000) / 32000 = 2, while 44 + 47999 gives 1.
    return static_cast<int>((bytes - kHeader + kBytesPerSecond / 2) / kBytesPerSecond);
}

} // namespace RecordStore
