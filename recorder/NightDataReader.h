// SPDX-License-Identifier: MIT
#pragma once
// Reads a night file (the format is described in NightDataWriter.h) as
// outside input: any bytes give a night that keeps the promises of NightData
// or a one-line reason, never a crash or an unbounded allocation. A file
// larger than kMaxBytes, without the header or of a version this program does
// not know is refused; within it, records that break a rule (a second that
// does not rise, a level out of range, a take name that is not a bare file
// name, a night longer than a week) are skipped, and a record cut off at the
// end is dropped. Plain C++; any thread.
#include "recorder/NightData.h"

#include <cstddef>
#include <cstdint>
#include <string>

class NightDataReader {
public:
    // A week of seconds is 6 MB; more is not a night.
    static constexpr size_t kMaxBytes = 16u << 20;
    static constexpr uint32_t kMaxSeconds = 7u * 24u * 3600u;
    static constexpr uint32_t kMaxTakeMs = 24u * 3600u * 1000u;
    static constexpr size_t kMaxTakes = 100000;

    // What was found besides the night itself.
    struct Notes {
        size_t skipped = 0;   // records that broke a rule, or of a tag not known
        bool truncated = false; // the last record was cut off
    };

    static bool parse(const char* data, size_t size, NightData* night, std::string* why, Notes* notes = nullptr);
    static bool parse(const std::string& bytes, NightData* night, std::string* why, Notes* notes = nullptr)
    {
        return parse(bytes.data(), bytes.size(), night, why, notes);
    }
    // Reads the file at path (a regular file only) and parses it.
    static bool read(const std::string& path, NightData* night, std::string* why, Notes* notes = nullptr);
};
