// SPDX-License-Identifier: MIT
#pragma once
// A recording's file name read back into its date and time fields, for the
// records browser. The name's date part is six "_"-separated fields after a
// prefix ("record_2015_03_07_14_05_09.wav"); nothing checks that they are
// digits. One fresh object per name: a failed fill leaves a mix of old and new
// fields, so callers drop the object when fillWithPath() answers false.
#include <string>

class ParsedRecord {
public:
    std::string year;
    std::string month;
    std::string day;
    std::string hour;
    std::string minute;
    std::string second;
    std::string plainTimeDate;
    std::string filename;

    // A bare name or a path with "/" separators; true when all six fields are there.
    bool fillWithPath(const std::string& path);
    // "2015/03/07"
    std::string stringDate() const;
    // "14:05:09"
    std::string stringTime() const;
};
