// SPDX-License-Identifier: MIT
#include "recorder/ParsedRecord.h"

#include "platform/Format.h"

// Works on the last "/" component only. For "a/record_2015_03_07_14_05_09.wav", filename is
// "record_2015_03_07_14_05_09.wav" and plainTimeDate is "2015_03_07_14_05_09".
bool ParsedRecord::fillWithPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    filename = slash == std::string::npos ? path : path.substr(slash + 1);

    const std::string base = filename.substr(0, filename.find('.'));
    const size_t prefixEnd = base.find('_');
    if (prefixEnd == std::string::npos) {
        // Only plainTimeDate is cleared here. The six fields keep whatever an earlier fill left in
        // them.
        plainTimeDate.clear();
        return false;
    }
    plainTimeDate = base.substr(prefixEnd + 1);

    // Five fields end in "_"; what follows the fifth is the second, cut to two characters.
    std::string rest = plainTimeDate;
    for (std::string* field : {&year, &month, &day, &hour, &minute}) {
        const size_t sep = rest.find('_');
        if (sep == std::string::npos)
            return false;
        *field = rest.substr(0, sep);
        rest = rest.substr(sep + 1);
    }
    // A name from unusedName() such as "..._05_09_2.wav" leaves "09_2" here, which is cut back to
    // "09". A name ending in "_" gives an empty second and still answers true.
    if (rest.size() > 2)
        rest.resize(2);
    second = rest;
    return true;
}

std::string ParsedRecord::stringDate() const
{
    return platform::stringWithFormat("%@/%@/%@", year, month, day);
}

std::string ParsedRecord::stringTime() const
{
    return platform::stringWithFormat("%@:%@:%@", hour, minute, second);
}
