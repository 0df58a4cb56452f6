// SPDX-License-Identifier: MIT
// The recording store's names: parsing a name or path back into date and time,
// the display strings, and the paths and URLs made from a bare name.
#include "recorder/ParsedRecord.h"
#include "recorder/RecordStore.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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
        EXPECT_EQ(r.fillWithPath(c.path), c.ok);
        EXPECT_EQ((std::vector<std::string>{r.year, r.month, r.day, r.hour, r.minute, r.second, r.plainTimeDate,
                                            r.filename}),
                  c.fields);
    }
}

TEST(ParsedRecordTest, DisplayStrings)
{
    ParsedRecord r;
    ASSERT_TRUE(r.fillWithPath("record_2015_03_07_14_05_09.wav"));
    EXPECT_EQ(r.stringDate(), "2015/03/07");
    EXPECT_EQ(r.stringTime(), "14:05:09");
}

TEST(ParsedRecordTest, FailedFillKeepsEarlierFieldsAndReplacesNames)
{
    ParsedRecord r;
    ASSERT_TRUE(r.fillWithPath("record_2015_03_07_14_05_09.wav"));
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
    std::sort(names.begin(), names.end(), std::greater<>());
    EXPECT_EQ(names, (std::vector<std::string>{"record_2015_03_07_14_05_10.wav", "record_2015_03_07_14_05_09_3.wav",
                                               "record_2015_03_07_14_05_09_2.wav", "record_2015_03_07_14_05_09.wav",
                                               "record_2014_12_31_23_59_59.wav"}));
}

// ---- paths and URLs ------------------------------------------------------------------

struct PathCase {
    std::string name;
    bool accepted;
    std::string urlTail; // the URL's text after the documents folder and "/"
};

TEST(RecordStoreTest, PathsAndUrlsOfBareNamesOnly)
{
    fakes::FakePlatform platform;
    fakes::LogCapture log;
    const std::string docs = platform.files.docs.string();
    ASSERT_EQ(RecordStore::documentsDirectory(), docs);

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
        log.clear();
        EXPECT_EQ(RecordStore::isBareName(c.name), c.accepted);
        const platform::Url url = RecordStore::urlInDocs(c.name);
        if (c.accepted) {
            EXPECT_EQ(RecordStore::fileInDocs(c.name), docs + "/" + c.name);
            EXPECT_EQ(url.absoluteString(), docs + "/" + c.urlTail);
            EXPECT_EQ(url.path(), docs + "/" + c.name);
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_EQ(RecordStore::fileInDocs(c.name), "");
            EXPECT_TRUE(url.isEmpty());
            EXPECT_TRUE(log.contains("> refused file name: "));
        }
    }
}

} // namespace
