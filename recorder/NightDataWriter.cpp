// SPDX-License-Identifier: MIT
#include "recorder/NightDataWriter.h"

#include "recorder/RecordStore.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lowest byte first, the order that NightDataReader's get assembles.
void put(std::string* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(char((value >> (8 * i)) & 0xFF));
}

uint32_t milliseconds(double seconds)
{
    // Zero, negative and NaN give 0. Other values round to the nearest millisecond and are capped
    // at the largest u32.
    if (!(seconds > 0))
        return 0;
    return uint32_t(std::min(std::round(seconds * 1000.0), 4294967295.0));
}

} // namespace

NightDataWriter::~NightDataWriter()
{
    close();
}

void NightDataWriter::appendHeader(std::string* out, int64_t startMs, int32_t utcOffsetSeconds)
{
    out->append(kMagic, 8);
    put(out, kVersion, 2);
    put(out, kHeaderBytes, 2);
    put(out, uint64_t(startMs), 8);
    // The offset is stored as its two's-complement bits, and the reader casts it back to signed.
    put(out, uint32_t(utcOffsetSeconds), 4);
}

void NightDataWriter::appendPoint(std::string* out, const NightPoint& point)
{
    out->push_back('L');
    out->push_back(8);
    put(out, point.second, 4);
    put(out, uint16_t(point.level), 2);
    put(out, uint16_t(point.floor), 2);
}

bool NightDataWriter::appendTake(std::string* out, const NightTake& take)
{
    // Capping the name at kMaxName keeps 10 + name length within the single length byte.
    if (take.name.size() > NightData::kMaxName || !RecordStore::isBareName(take.name))
        return false;
    out->push_back('T');
    out->push_back(char(10 + take.name.size()));
    put(out, take.startMs, 4);
    put(out, take.lengthMs, 4);
    put(out, uint16_t(take.peak), 2);
    out->append(take.name);
    return true;
}

std::string NightDataWriter::encode(const NightData& night)
{
    std::string out;
    // Reserves 10 bytes per point exactly, and a guess of 40 per take.
    out.reserve(kHeaderBytes + night.points.size() * 10 + night.takes.size() * 40);
    appendHeader(&out, night.startMs, night.utcOffsetSeconds);
    for (const NightPoint& p : night.points)
        appendPoint(&out, p);
    // A take whose name appendTake refuses is silently left out of the file.
    for (const NightTake& t : night.takes)
        appendTake(&out, t);
    return out;
}

bool NightDataWriter::save(const std::string& path, const NightData& night, std::string* why)
{
    NightDataWriter writer;
    if (!writer.open(path, night.startMs, night.utcOffsetSeconds, why))
        return false;
    // open has already written the header, so only the records of encode() are queued. close()
    // writes them and syncs.
    std::string body = encode(night).substr(kHeaderBytes);
    writer.pending_ = std::move(body);
    if (!writer.close()) {
        *why = "\"" + path + "\" could not be written";
        return false;
    }
    return true;
}

bool NightDataWriter::open(const std::string& path, int64_t startMs, int32_t utcOffsetSeconds, std::string* why)
{
    // Closes any earlier file first, which writes out and syncs what it had waiting, then resets
    // all per-file state.
    close();
    failed_ = false;
    havePoint_ = wrotePoint_ = false;
    lastWrittenSecond_ = flushedAt_ = 0;
    pending_.clear();
    // O_EXCL makes the call fail when the path exists, so an earlier night is never overwritten.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        *why = "\"" + path + "\" cannot be made: " + std::strerror(errno);
        return false;
    }
    appendHeader(&pending_, startMs, utcOffsetSeconds);
    if (!writeOut(false)) {
        *why = "\"" + path + "\" cannot be written";
        return false;
    }
    return true;
}

void NightDataWriter::addLevel(double seconds, float levelDb, float floorDb)
{
    // Negative, NaN and out-of-u32 times are ignored, as is everything after a failed write.
    if (fd_ < 0 || failed_ || !(seconds >= 0) || seconds >= double(UINT32_MAX))
        return;
    const auto second = uint32_t(seconds);
    // A new second completes the held one, which joins pending_. The file is written only once
    // kFlushSeconds have passed since the last written second: with flushedAt_ 0, second 10
    // triggers a write. The second > flushedAt_ test stops the unsigned subtraction from wrapping
    // on an earlier second.
    if (havePoint_ && second != point_.second) {
        emitPoint();
        if (second - flushedAt_ >= kFlushSeconds && second > flushedAt_)
            writeOut(false);
    }
    if (wrotePoint_ && second <= lastWrittenSecond_)
        return; // windows out of order: the second is written already
    const int16_t level = NightData::tenths(levelDb);
    if (!havePoint_) {
        point_ = NightPoint {second, level, NightData::tenths(floorDb)};
        havePoint_ = true;
        return;
    }
    // The loudest level of the second is kept, while the floor follows its latest window.
    point_.level = std::max(point_.level, level);
    point_.floor = NightData::tenths(floorDb);
}

void NightDataWriter::emitPoint()
{
    if (!havePoint_)
        return;
    appendPoint(&pending_, point_);
    lastWrittenSecond_ = point_.second;
    wrotePoint_ = true;
    havePoint_ = false;
}

void NightDataWriter::addTake(double startSeconds, double lengthSeconds, float peakDb, const std::string& name)
{
    if (fd_ < 0 || failed_)
        return;
    NightTake take {milliseconds(startSeconds), milliseconds(lengthSeconds), NightData::tenths(peakDb), name};
    // A take is written at once, carrying any completed level points queued before it. A refused
    // name writes nothing.
    if (appendTake(&pending_, take))
        writeOut(false);
}

bool NightDataWriter::flush()
{
    if (fd_ < 0)
        return false;
    return writeOut(true);
}

bool NightDataWriter::close()
{
    // Already closed: reports only whether some write failed.
    if (fd_ < 0)
        return !failed_;
    emitPoint();
    const bool ok = writeOut(true);
    ::close(fd_);
    fd_ = -1;
    return ok;
}

bool NightDataWriter::writeOut(bool sync)
{
    if (failed_)
        return false;
    size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes also counts as failure, so the loop cannot spin. failed_ then
        // blocks every later write, and the queued bytes are dropped.
        if (n <= 0) {
            failed_ = true;
            pending_.clear();
            return false;
        }
        done += size_t(n);
    }
    pending_.clear();
    // flushedAt_ follows the last second that reached the file, which sets the next flush in
    // addLevel.
    if (wrotePoint_)
        flushedAt_ = lastWrittenSecond_;
    // EINVAL (fdatasync not supported for this file) is tolerated, because the bytes were already
    // written.
    if (sync && ::fdatasync(fd_) != 0 && errno != EINVAL)
        return false;
    return true;
}
