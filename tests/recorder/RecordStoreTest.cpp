// SPDX-License-Identifier: MIT
// The recording store's names: parsing a name or path back into date and time,
// the display strings, and the paths and URLs made from a bare name.
#include "recorder/ParsedRecord.h"
#include "recorder/RecordStore.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// Expected parse result for one path: whether fillWithPath succeeds, and the eight fields in the
// order the test compares them.
struct ParseCase {
    std::string path;
    bool ok;
    // year, month, day, hour, minute, second, plainTimeDate, filename
    std::vector<std::string> fields;
};

TEST(ParsedRecordTest, FillsFieldsFromNamesAndPaths)
{
    const std::string rec = "record_2015_03_07_14_05_09.wav";
    const std::vector<std::string> recFields{"2015", "03", "07", "14", "05", "09", "2015_03_07_14_05_09", rec};
    // The name is cut at its first dot, and the first underscore-separated part is ignored. The
    // next six parts are year to second, and empty parts are allowed. "0959" keeps only "09" as
    // the second but stays whole in plainTimeDate. Five parts fail after filling what they can. A
    // path ending in a slash has no filename.
    const ParseCase cases[] = {
        {rec, true, recFields},
        {"/a/b/Documents/" + rec, true, recFields},
        {"record_2015_03_07_14_05_09_2.wav", true,
         {"2015", "03", "07", "14", "05", "09", "2015_03_07_14_05_09_2", "record_2015_03_07_14_05_09_2.wav"}},
        {"my_record_2015_03_07_14_05_09.wav", true,
         {"record", "2015", "03", "07", "14", "05", "record_2015_03_07_14_05_09", "my_record_2015_03_07_14_05_09.wav"}},
        {"take_1_2_3_4_5_6", true, {"1", "2", "3", "4", "5", "6", "1_2_3_4_5_6", "take_1_2_3_4_5_6"}},
        {"record_2015_03_07_14_05_.wav", true,
         {"2015", "03", "07", "14", "05", "", "2015_03_07_14_05_", "record_2015_03_07_14_05_.wav"}},
        {"record_2015_03_07_14_05_0959.wav", true,
         {"2015", "03", "07", "14", "05", "09", "2015_03_07_14_05_0959", "record_2015_03_07_14_05_0959.wav"}},
        {"record_2015_03_07_14_05_09_extra.wav", true,
         {"2015", "03", "07", "14", "05", "09", "2015_03_07_14_05_09_extra", "record_2015_03_07_14_05_09_extra.wav"}},
        {"record_2015__07_14_05_09.txt", true,
         {"2015", "", "07", "14", "05", "09", "2015__07_14_05_09", "record_2015__07_14_05_09.txt"}},
        {"record_2015_03_07_14_05.wav", false, {"2015", "03", "07", "14", "", "", "2015_03_07_14_05", "record_2015_03_07_14_05.wav"}},
        {"a.b_c_d_e_f_g_h", false, {"", "", "", "", "", "", "", "a.b_c_d_e_f_g_h"}},
        {"notes.txt", false, {"", "", "", "", "", "", "", "notes.txt"}},
        {"/a/b/Documents/", false, {"", "", "", "", "", "", "", ""}},
        {"", false, {"", "", "", "", "", "", "", ""}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.path);
        ParsedRecord r;
        // A fresh ParsedRecord for each case, so no fields carry over from an earlier case.
        EXPECT_EQ(r.fillWithPath(c.path), c.ok);
        EXPECT_EQ((std::vector<std::string>{r.year, r.month, r.day, r.hour, r.minute, r.second, r.plainTimeDate,
                                            r.filename}),
                  c.fields);
    }
}

TEST(ParsedRecordTest, DisplayStrings)
{
    ParsedRecord r;
    // Display strings join the date with "/" and the time with ":".
    ASSERT_TRUE(r.fillWithPath("record_2015_03_07_14_05_09.wav"));
    EXPECT_EQ(r.stringDate(), "2015/03/07");
    EXPECT_EQ(r.stringTime(), "14:05:09");
}

TEST(ParsedRecordTest, FailedFillKeepsEarlierFieldsAndReplacesNames)
{
    ParsedRecord r;
    ASSERT_TRUE(r.fillWithPath("record_2015_03_07_14_05_09.wav"));
    // A failed fill does not reset the object. Here the year is overwritten, the month and second
    // from the earlier fill remain, and plainTimeDate and filename take the new name's values.
    EXPECT_FALSE(r.fillWithPath("x_1999_12.wav"));
    EXPECT_EQ(r.year, "1999");
    EXPECT_EQ(r.month, "03");
    EXPECT_EQ(r.second, "09");
    EXPECT_EQ(r.plainTimeDate, "1999_12");
    EXPECT_EQ(r.filename, "x_1999_12.wav");
}

TEST(ParsedRecordTest, NameOrderIsTimeOrderIncludingSecondTakesOfASecond)
{
    std::vector<std::string> names{"record_2015_03_07_14_05_09.wav", "record_2014_12_31_23_59_59.wav",
                                   "record_2015_03_07_14_05_09_2.wav", "record_2015_03_07_14_05_10.wav",
                                   "record_2015_03_07_14_05_09_3.wav"};
    // Reverse string order is time order because every field is zero-padded to a fixed width, and
    // "_" sorts after ".", so "_2" and "_3" follow the plain name.
    std::sort(names.begin(), names.end(), std::greater<>());
    EXPECT_EQ(names, (std::vector<std::string>{"record_2015_03_07_14_05_10.wav", "record_2015_03_07_14_05_09_3.wav",
                                               "record_2015_03_07_14_05_09_2.wav", "record_2015_03_07_14_05_09.wav",
                                               "record_2014_12_31_23_59_59.wav"}));
}

// ---- paths and URLs ------------------------------------------------------------------

struct PathCase {
    std::string name;
    bool accepted;
    // The URL form percent-escapes what path() gives back unescaped.
    std::string urlTail; // the URL's text after the documents folder and "/"
};

TEST(RecordStoreTest, PathsAndUrlsOfBareNamesOnly)
{
    fakes::FakePlatform platform;
    fakes::LogCapture log;
    const std::string docs = platform.files.docs.string();
    ASSERT_EQ(RecordStore::documentsDirectory(), docs);

    // Only a single path component is bare. "..x" passes, but "." and "..", anything with a slash,
    // an embedded NUL and the empty name are refused.
    const PathCase cases[] = {
        {"x.wav", true, "x.wav"},
        {"record_2015_03_07_14_05_09.wav", true, "record_2015_03_07_14_05_09.wav"},
        {"my take.wav", true, "my%20take.wav"},
        {"caf\xc3\xa9.wav", true, "caf%C3%A9.wav"},
        {"..x", true, "..x"},
        {"", false, ""},
        {".", false, ""},
        {"..", false, ""},
        {"../x", false, ""},
        {"a/b", false, ""},
        {"/etc/passwd", false, ""},
        {"record/", false, ""},
        {std::string("a\0b.wav", 7), false, ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that the log checks see only this case's lines.
        log.clear();
        EXPECT_EQ(RecordStore::isBareName(c.name), c.accepted);
        // urlInDocs is called for refused names too and must then give an empty URL rather than a
        // path outside the documents folder.
        const platform::Url url = RecordStore::urlInDocs(c.name);
        if (c.accepted) {
            EXPECT_EQ(RecordStore::fileInDocs(c.name), docs + "/" + c.name);
            // A space becomes %20 and each non-ASCII byte is escaped on its own in uppercase hex.
            EXPECT_EQ(url.absoluteString(), docs + "/" + c.urlTail);
            EXPECT_EQ(url.path(), docs + "/" + c.name);
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_EQ(RecordStore::fileInDocs(c.name), "");
            EXPECT_TRUE(url.isEmpty());
            // No name at all (no current take) is not a refused one: nothing to say.
            EXPECT_EQ(log.contains("> refused file name: "), !c.name.empty());
        }
    }
}

} // namespace

namespace {

// What the store lists and removes: regular files and links (the links themselves), nothing else.
TEST(RecordStoreTest, ListsAndRemovesOnlyFilesAndLinks)
{
    namespace fs = std::filesystem;
    fakes::FakePlatform platform;
    fakes::LogCapture log;
    const fs::path docs = platform.files.docs;
    const fs::path outside = platform.files.root / "outside.wav";
    std::ofstream(outside) << "target";
    // A 44-byte header followed by 64000 bytes is counted as 2 seconds by takeSeconds.
    platform.files.touch("record_2015_03_07_14_05_09.wav", std::string(44 + 64000, 'x'));
    // A folder named like a take, with a file inside, must be neither listed nor removed.
    fs::create_directories(docs / "record_2017_01_01_00_00_00.wav" / "inner");
    std::ofstream(docs / "record_2017_01_01_00_00_00.wav" / "inner" / "keep.txt") << "keep";
    // One link points to a real file outside the documents folder; the next points to nothing.
    fs::create_symlink(outside, docs / "record_2016_01_01_00_00_00.wav");
    fs::create_symlink(docs / "missing.wav", docs / "record_2016_02_02_00_00_00.wav");
    // A FIFO under a take's name, which listing and removal must pass over.
    ASSERT_EQ(mkfifo((docs / "record_2018_01_01_00_00_00.wav").c_str(), 0600), 0);

    std::vector<RecordStore::StoredFile> files;
    platform::Error error;
    ASSERT_TRUE(RecordStore::listFiles(&files, &error));
    std::vector<std::string> names;
    for (const auto& f : files) {
        names.push_back(f.name);
        if (f.name == "record_2015_03_07_14_05_09.wav") {
            EXPECT_EQ(RecordStore::takeSeconds(f.size), 2);
        }
    }
    std::sort(names.begin(), names.end());
    // The folder and the FIFO are not listed. Both links are, including the one whose target is
    // missing.
    EXPECT_EQ(names, (std::vector<std::string>{"record_2015_03_07_14_05_09.wav", "record_2016_01_01_00_00_00.wav",
                                               "record_2016_02_02_00_00_00.wav"}));

    struct RemoveCase {
        const char* name;
        RecordStore::Removal result;
    };
    // The folder comes first, so its refusal is logged before anything else is moved.
    const RemoveCase cases[] = {
        {"record_2017_01_01_00_00_00.wav", RecordStore::Removal::Failed},      // a folder: left whole
        {"record_2018_01_01_00_00_00.wav", RecordStore::Removal::Failed},      // a FIFO
        {"record_2016_01_01_00_00_00.wav", RecordStore::Removal::MovedToTrash}, // a link: the link goes
        {"record_2016_02_02_00_00_00.wav", RecordStore::Removal::MovedToTrash}, // a link to nothing
        {"record_2015_03_07_14_05_09.wav", RecordStore::Removal::MovedToTrash},
        {"record_1999_01_01_00_00_00.wav", RecordStore::Removal::Failed},      // not there
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordStore::removeFile(c.name), c.result);
    }
    EXPECT_TRUE(fs::exists(docs / "record_2017_01_01_00_00_00.wav" / "inner" / "keep.txt"));
    EXPECT_TRUE(log.contains("record_2017_01_01_00_00_00.wav is not a file; left where it is"));
    EXPECT_TRUE(fs::exists(outside)) << "a link's target is never touched";
    // The link itself went to the Trash, still a link.
    EXPECT_TRUE(fs::is_symlink(platform.trash.folder / "files" / "record_2016_01_01_00_00_00.wav"));

    // Back from the Trash, links as links; never over a file that took the name meanwhile.
    EXPECT_TRUE(RecordStore::isInTrash("record_2016_01_01_00_00_00.wav"));
    EXPECT_TRUE(RecordStore::restoreFromTrash("record_2016_01_01_00_00_00.wav"));
    EXPECT_TRUE(fs::is_symlink(docs / "record_2016_01_01_00_00_00.wav"));
    EXPECT_FALSE(RecordStore::isInTrash("record_2016_01_01_00_00_00.wav"));
    // A new file now holds the name of the take that was trashed, so restoring must not replace
    // it.
    platform.files.touch("record_2015_03_07_14_05_09.wav", "new");
    EXPECT_FALSE(RecordStore::restoreFromTrash("record_2015_03_07_14_05_09.wav"));
    std::ifstream kept(docs / "record_2015_03_07_14_05_09.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "new");
}

} // namespace

namespace {

// Where no Trash can take a take, nothing is erased until the user agrees; then the one entry is unlinked,
// a link without what it points to, never a folder's tree.
TEST(RecordStoreTest, WithoutATrashNothingIsErasedUntilEraseFile)
{
    namespace fs = std::filesystem;
    fakes::FakePlatform platform;
    // With no Trash, removeFile reports NoTrash instead of deleting, and the caller must then call
    // eraseFile.
    platform.trash.unavailable = true;
    fakes::LogCapture log;
    const fs::path docs = platform.files.docs;
    const fs::path outside = platform.files.root / "outside.wav";
    std::ofstream(outside) << "target";
    platform.files.touch("record_2015_03_07_14_05_09.wav", "take");
    fs::create_symlink(outside, docs / "record_2016_01_01_00_00_00.wav");
    fs::create_directories(docs / "record_2017_01_01_00_00_00.wav" / "inner");

    struct Case {
        const char* name;
        RecordStore::Removal removed; // by removeFile
        RecordStore::Removal erased;  // then by eraseFile
    };
    const Case cases[] = {
        {"record_2015_03_07_14_05_09.wav", RecordStore::Removal::NoTrash, RecordStore::Removal::Deleted},
        {"record_2016_01_01_00_00_00.wav", RecordStore::Removal::NoTrash, RecordStore::Removal::Deleted},
        {"record_2017_01_01_00_00_00.wav", RecordStore::Removal::Failed, RecordStore::Removal::Failed},
        {"record_1999_01_01_00_00_00.wav", RecordStore::Removal::Failed, RecordStore::Removal::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = docs / c.name;
        // symlink_status looks at the entry itself, so a link counts as present even when its
        // target does not.
        const bool was = fs::exists(fs::symlink_status(path));
        EXPECT_EQ(RecordStore::removeFile(c.name), c.removed);
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), was) << "nothing is erased by removeFile";
        // The refused mark is set only for names that removeFile answered with NoTrash.
        EXPECT_EQ(RecordStore::isRefusedByTrash(c.name), c.removed == RecordStore::Removal::NoTrash);
        EXPECT_EQ(RecordStore::eraseFile(c.name), c.erased);
        // After eraseFile the entry is gone only when the result was Deleted. A folder or a
        // missing name stays as it was.
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), was && c.erased != RecordStore::Removal::Deleted);
        // eraseFile clears the mark whether or not it deleted anything.
        EXPECT_FALSE(RecordStore::isRefusedByTrash(c.name));
    }
    EXPECT_TRUE(log.contains("record_2015_03_07_14_05_09.wav could not go to the Trash"));
    EXPECT_TRUE(fs::exists(outside)) << "a link's target is never touched";
    EXPECT_TRUE(fs::exists(docs / "record_2017_01_01_00_00_00.wav" / "inner")) << "a folder is left whole";
}

} // namespace
