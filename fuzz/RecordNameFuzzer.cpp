// SPDX-License-Identifier: MIT
// Any bytes as a file name found in the store (or a path naming one): read back
// into a take's date and time by ParsedRecord, checked and turned into a path
// and URL by RecordStore, and given a free variant by RecordStore::unusedName.
// A name that is not bare never becomes a path; a bare one comes back from its
// URL unchanged; a variant of a store name keeps its date and time. The bytes
// also choose a moment, named as the recorder and detect name a take
// ("record_%@.wav" over "yyyy_MM_dd_HH_mm_ss"), which must read back as that
// moment, and so must its free variant.
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"
#include "platform/Format.h"
#include "platform/ScopedServices.h"
#include "platform/Url.h"
#include "recorder/ParsedRecord.h"
#include "recorder/RecordStore.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <set>
#include <string>

namespace {

[[noreturn]] void fault(const std::string& what, const std::string& name)
{
    fuzz::HeapBound::stop();
    fuzz::fault(what + ": \"" + name + "\"");
}

// A store where the first few variants of every name are taken.
class CrowdedFolder : public platform::FileManager {
public:
    std::string documentsDirectory() override { return "/store"; }
    bool contentsOfDirectoryAtPath(const std::string&, std::vector<std::string>*, platform::Error*) override
    {
        return false;
    }
    bool fileExistsAtPath(const std::string& path) override { return ++asked_ < 5 || path.size() % 7 == 0; }
    bool isDeletableFileAtPath(const std::string&) override { return false; }
    bool removeItemAtPath(const std::string&, platform::Error*) override { return false; }
    bool entriesOfDirectoryAtPath(const std::string&, std::vector<platform::DirectoryEntry>*,
                                  platform::Error*) override
    {
        return false;
    }
    platform::EntryKind kindOfItemAtPath(const std::string&) override { return platform::EntryKind::None; }
    void reset() { asked_ = 0; }

private:
    int asked_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CrowdedFolder folder;
    static platform::Services services = [] {
        platform::Services s;
        s.files = &folder;
        return s;
    }();
    static platform::ScopedServices installed(services);
    folder.reset();
    fuzz::HeapBound heap("take names", size_t(1) << 20);

    if (size >= 7) {
        // A moment as the clock formats it: four-digit years, two digits for the rest.
        const int year = (data[0] | data[1] << 8) % 10000;
        const int fields[] = {data[2] % 12 + 1, data[3] % 31 + 1, data[4] % 24, data[5] % 60, data[6] % 60};
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d_%02d_%02d_%02d", year, fields[0], fields[1], fields[2],
                      fields[3], fields[4]);
        char date[16], time[16];
        std::snprintf(date, sizeof date, "%04d/%02d/%02d", year, fields[0], fields[1]);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", fields[2], fields[3], fields[4]);
        const std::string take = platform::stringWithFormat("record_%@.wav", std::string(stamp));
        folder.reset();
        const std::string variant = RecordStore::unusedName(&folder, "/store", take);
        for (const std::string& n : {take, variant}) {
            ParsedRecord moment;
            if (!RecordStore::isBareName(n) || !moment.fillWithPath(n) || moment.stringDate() != date
                || moment.stringTime() != time)
                fault("a take's name reads back as another moment", n);
        }
        folder.reset();
    }

    const std::string name(reinterpret_cast<const char*>(data), size);

    ParsedRecord record;
    const bool parsed = record.fillWithPath(name);
    (void)record.stringDate();
    (void)record.stringTime();

    const bool bare = RecordStore::isBareName(name);
    const std::string path = RecordStore::fileInDocs(name);
    if (bare != !path.empty())
        fault("a bare name without a path, or a path for a name that is not bare", name);
    if (bare) {
        if (path != "/store/" + name)
            fault("a path outside the store", name);
        const platform::Url url = RecordStore::urlInDocs(name);
        if (url.path() != path)
            fault("the URL of a take names another file", name);
        const std::string escaped = RecordStore::escapedName(name);
        if (url.absoluteString().size() < escaped.size()
            || url.absoluteString().compare(url.absoluteString().size() - escaped.size(), escaped.size(), escaped) != 0)
            fault("the escaped name is not the end of the URL", name);
    }
    if (platform::Url::removingPercentEscapes(platform::Url::addingPercentEscapes(name)) != name)
        fault("escaping and unescaping changed the name", name);

    if (bare) {
        const std::string variant = RecordStore::unusedName(&folder, "/store", name);
        ParsedRecord again;
        // The app's own names have two-digit seconds; a variant must read back to the same moment.
        if (parsed && record.second.size() == 2 && record.filename == name
            && (!again.fillWithPath(variant) || again.stringDate() != record.stringDate()
                || again.stringTime() != record.stringTime()))
            fault("a free variant reads as another moment: " + variant, name);
    }
    return 0;
}
