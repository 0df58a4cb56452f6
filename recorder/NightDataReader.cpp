// SPDX-License-Identifier: MIT
#include "recorder/NightDataReader.h"

#include "recorder/NightDataWriter.h"
#include "recorder/RecordStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads little-endian. The loop runs from the last byte to the first, shifting each one in below
// the others, so p[0] ends up as the lowest byte.
uint64_t get(const unsigned char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

bool inRange(int16_t tenths)
{
    return tenths >= NightData::kQuietest && tenths <= NightData::kLoudest;
}

// Milliseconds since the epoch up to the year 9999.
constexpr int64_t kLatestMs = 253402300799999;

} // namespace

bool NightDataReader::parse(const char* data, size_t size, NightData* night, std::string* why, Notes* notes)
{
    // Notes are gathered locally and handed out only on success. night is reset first, so a
    // refusal leaves an empty night.
    Notes found;
    *night = NightData {};
    if (size > kMaxBytes) {
        *why = "larger than a night file can be";
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (size < NightDataWriter::kHeaderBytes || std::memcmp(p, NightDataWriter::kMagic, 8) != 0) {
        *why = "not a night file";
        return false;
    }
    const auto version = uint16_t(get(p + 8, 2));
    const auto headerBytes = size_t(get(p + 10, 2));
    if (version != NightDataWriter::kVersion) {
        *why = "a night file of version " + std::to_string(version) + ", which this noisebed does not read";
        return false;
    }
    // A longer header (a later version) is accepted, and records start after it, so fields this
    // reader does not know are skipped. It must not reach past the end.
    if (headerBytes < NightDataWriter::kHeaderBytes || headerBytes > size) {
        *why = "a night file with a damaged header";
        return false;
    }
    const auto startMs = int64_t(get(p + 12, 8));
    // Read unsigned, then reinterpreted as signed, because the writer stores the offset's
    // two's-complement bits. More than 18 hours either way counts as damage.
    const auto offset = int32_t(uint32_t(get(p + 20, 4)));
    if (startMs < 0 || startMs > kLatestMs || offset < -18 * 3600 || offset > 18 * 3600) {
        *why = "a night file with a damaged header";
        return false;
    }
    night->startMs = startMs;
    night->utcOffsetSeconds = offset;

    bool havePoint = false;
    for (size_t at = headerBytes; at < size;) {
        // Checks that the tag, the length byte and the whole payload fit, without overflow: once
        // two bytes are known to remain, size - at - 2 cannot wrap. A cut-off record ends the
        // loop, and the records before it are kept.
        if (size - at < 2 || size - at - 2 < p[at + 1]) {
            found.truncated = true;
            break;
        }
        const unsigned char tag = p[at];
        const size_t length = p[at + 1];
        const unsigned char* r = p + at + 2;
        // The cursor moves past the record before it is checked, so each continue below skips
        // exactly that record.
        at += 2 + length;
        if (tag == 'L' && length == 8) {
            const NightPoint point {uint32_t(get(r, 4)), int16_t(uint16_t(get(r + 4, 2))), int16_t(uint16_t(get(r + 6, 2)))};
            // A point must rise above the last point kept, not the last one seen, so a skipped
            // point does not move the bar.
            if (point.second >= kMaxSeconds || (havePoint && point.second <= night->points.back().second)
                || !inRange(point.level) || !inRange(point.floor)) {
                ++found.skipped;
                continue;
            }
            night->points.push_back(point);
            havePoint = true;
        } else if (tag == 'T' && length > 10) {
            NightTake take {uint32_t(get(r, 4)), uint32_t(get(r + 4, 4)), int16_t(uint16_t(get(r + 8, 2))),
                            std::string(reinterpret_cast<const char*>(r + 10), length - 10)};
            // Any take past kMaxTakes is counted as skipped, just like one that breaks a rule.
            if (take.startMs >= uint64_t(kMaxSeconds) * 1000u || take.lengthMs > kMaxTakeMs || !inRange(take.peak)
                || take.name.size() > NightData::kMaxName || !RecordStore::isBareName(take.name)
                || night->takes.size() >= kMaxTakes) {
                ++found.skipped;
                continue;
            }
            night->takes.push_back(std::move(take));
        } else {
            ++found.skipped;
        }
    }
    if (notes)
        *notes = found;
    // Skipped or cut-off records still make a successful parse; they show up only in notes.
    return true;
}

bool NightDataReader::read(const std::string& path, NightData* night, std::string* why, Notes* notes)
{
    // O_NONBLOCK keeps the open from waiting on something like a FIFO, which fstat then refuses as
    // not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *why = "\"" + path + "\" cannot be opened: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = "\"" + path + "\" is not a regular file";
        return false;
    }
    // The size is checked before the buffer is allocated, so the allocation stays within
    // kMaxBytes.
    if (st.st_size < 0 || uint64_t(st.st_size) > kMaxBytes) {
        ::close(fd);
        *why = "\"" + path + "\" is larger than a night file can be";
        return false;
    }
    // The file may still grow (tonight's): read what is there, and no more than the limit.
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            *why = "\"" + path + "\" cannot be read: " + std::strerror(errno);
            return false;
        }
        // End of file before st_size means the file shrank; what was read is kept and the buffer
        // is cut to it.
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    std::string reason;
    // parse's reasons are noun phrases, so they read after "is" here.
    if (!parse(bytes, night, &reason, notes)) {
        *why = "\"" + path + "\" is " + reason;
        return false;
    }
    return true;
}
