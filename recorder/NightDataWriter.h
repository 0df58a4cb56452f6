// SPDX-License-Identifier: MIT
#pragma once
// Writes a night file as the night goes: the header when the file is made,
// then a record for each second of levels and one for each take, appended.
// The records wait in memory and reach the file every ten seconds of night
// (a take at once), so a crash or a lost power supply costs at most the last
// seconds; nothing already written is ever rewritten.
//
// The format (version 1), all numbers little-endian:
//   header, 24 bytes: "NBNIGHT\n", u16 version (1), u16 header length (24,
//     more in a later version: a reader skips what it does not know),
//     i64 start in milliseconds since the epoch (UTC), i32 the local time's
//     offset from UTC in seconds.
//   then records, each a u8 tag, a u8 payload length and the payload:
//     'L' (8 bytes): u32 second from the start, i16 level, i16 floor (tenths of dBFS)
//     'T' (10 + n): u32 start and u32 length in milliseconds, i16 peak (tenths
//       of dBFS), then the take's bare file name (n bytes, 1 to 240)
//   A reader skips records of tags it does not know, so a later version can
//   add some without making older readers fail; a record cut off at the end
//   (the file as a crash left it) is dropped.
//
// Single-threaded; it does its I/O on the caller's thread, a few bytes a second.
#include "recorder/NightData.h"

#include <cstdint>
#include <string>

class NightDataWriter {
public:
    static constexpr uint16_t kVersion = 1;
    static constexpr size_t kHeaderBytes = 24;
    static constexpr char kMagic[9] = "NBNIGHT\n";
    // Night seconds between writes to the file.
    static constexpr uint32_t kFlushSeconds = 10;

    NightDataWriter() = default;
    ~NightDataWriter();
    NightDataWriter(const NightDataWriter&) = delete;
    NightDataWriter& operator=(const NightDataWriter&) = delete;

    // Makes the file (never over an existing one) and writes its header; false
    // and a one-line reason otherwise.
    bool open(const std::string& path, int64_t startMs, int32_t utcOffsetSeconds, std::string* why);
    bool isOpen() const { return fd_ >= 0; }
    // One measured window, seconds from the night's start: the loudest level of
    // each second is kept, with the floor of its last window. Windows must come
    // in order; a second is written once the next one begins.
    void addLevel(double seconds, float levelDb, float floorDb);
    // A take, written at once. A name that is not a bare file name is not kept.
    void addTake(double startSeconds, double lengthSeconds, float peakDb, const std::string& name);
    // Hands what waits to the file (and to the disk: fdatasync); false when the file cannot take it.
    bool flush();
    // The last second's point, a flush, and the file is closed.
    bool close();
    // A write failed: nothing more is written.
    bool failed() const { return failed_; }

    // The whole file for a night at once (a night in memory, the fuzz target's round trip).
    static std::string encode(const NightData& night);
    static bool save(const std::string& path, const NightData& night, std::string* why);

    // The pieces of encode(), for the writer and its tests.
    static void appendHeader(std::string* out, int64_t startMs, int32_t utcOffsetSeconds);
    static void appendPoint(std::string* out, const NightPoint& point);
    // False (nothing appended) for a name that is empty, too long or not bare.
    static bool appendTake(std::string* out, const NightTake& take);

private:
    void emitPoint();
    bool writeOut(bool sync);

    int fd_ = -1;
    bool failed_ = false;
    std::string pending_;
    bool havePoint_ = false;
    bool wrotePoint_ = false;
    NightPoint point_;
    uint32_t lastWrittenSecond_ = 0;
    uint32_t flushedAt_ = 0;
};
