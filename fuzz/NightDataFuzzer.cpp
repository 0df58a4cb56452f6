// SPDX-License-Identifier: MIT
// Any bytes as a night file, read from disk as the NIGHT view reads it. A
// night that is read keeps the reader's promises (seconds rising within a
// week, levels in range, bare take names, no more takes than the limit), and
// what is read, written again and read back is the same night.
#include "fuzz/Fault.h"
#include "fuzz/ScratchFolder.h"
#include "recorder/NightDataReader.h"
#include "recorder/NightDataWriter.h"
#include "recorder/RecordStore.h"

#include <cstdint>
#include <string>

namespace {

[[noreturn]] void fault(const char* what)
{
    fuzz::fault(std::string("NightDataReader: ") + what);
}

bool inRange(int16_t tenths)
{
    return tenths >= NightData::kQuietest && tenths <= NightData::kLoudest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::ScratchFolder::write("input.night", data, size);
    NightData night;
    std::string why;
    if (!NightDataReader::read(path, &night, &why)) {
        if (why.empty())
            fault("a night refused without a reason");
        if (!(night == NightData {}))
            fault("a refused night gives something half-read");
        return 0;
    }
    for (size_t i = 0; i < night.points.size(); ++i) {
        const NightPoint& p = night.points[i];
        if (i > 0 && p.second <= night.points[i - 1].second)
            fault("seconds that do not rise");
        if (p.second >= NightDataReader::kMaxSeconds)
            fault("a point past a week");
        if (!inRange(p.level) || !inRange(p.floor))
            fault("a level out of range");
    }
    if (night.takes.size() > NightDataReader::kMaxTakes)
        fault("more takes than the limit");
    for (const NightTake& t : night.takes) {
        if (!RecordStore::isBareName(t.name) || t.name.size() > NightData::kMaxName)
            fault("a take name that is not a bare file name");
        if (!inRange(t.peak) || t.lengthMs > NightDataReader::kMaxTakeMs)
            fault("a take out of range");
    }
    NightData again;
    if (!NightDataReader::parse(NightDataWriter::encode(night), &again, &why))
        fault("a night read cannot be read again once written");
    if (!(again == night))
        fault("a night read, written and read back is not the same");
    return 0;
}
