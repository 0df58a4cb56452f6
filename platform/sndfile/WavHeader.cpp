// SPDX-License-Identifier: MIT
#include "platform/sndfile/WavHeader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sndfile {

namespace {

// WAV size fields are little-endian, so the bytes are put together in that order whatever the
// host's byte order.
uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

bool WavHeader::repair(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    struct stat st {};
    bool ok = false;
    unsigned char head[12];
    if (::fstat(fileno(f), &st) == 0 && std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0
        && std::memcmp(head + 8, "WAVE", 4) == 0) {
        const long long fileSize = st.st_size;
        long long pos = 12;
        unsigned blockAlign = 0;
        // Chunks are walked from byte 12, past "RIFF", its size and "WAVE"; each chunk begins with
        // a four-byte id and a four-byte size.
        while (pos + 8 <= fileSize) {
            unsigned char chunk[8];
            if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8)
                break;
            const uint32_t size = readLE32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
                unsigned char fmt[16];
                if (std::fread(fmt, 1, 16, f) != 16)
                    break;
                // Bytes 12 and 13 of the fmt body hold the block align, the bytes of one frame,
                // which the data chunk needs in order to trim a partial frame.
                blockAlign = unsigned(fmt[12]) | unsigned(fmt[13]) << 8;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // A data chunk met before any fmt chunk leaves no frame size, so the walk stops
                // and the file keeps its header.
                if (blockAlign == 0)
                    break;
                const long long dataStart = pos + 8;
                long long dataBytes = fileSize - dataStart;
                // The data is taken to run to the end of the file, cut down to whole frames: with
                // a block align of 4, 1003 bytes become 1000.
                dataBytes -= dataBytes % blockAlign;
                if (dataBytes > 0xFFFFFFFFLL - dataStart)
                    break;
                unsigned char field[4];
                writeLE32(field, static_cast<uint32_t>(dataBytes));
                std::fseek(f, static_cast<long>(pos + 4), SEEK_SET);
                std::fwrite(field, 1, 4, f);
                // The RIFF size counts everything after its own eight bytes of id and size.
                writeLE32(field, static_cast<uint32_t>(dataStart + dataBytes - 8));
                std::fseek(f, 4, SEEK_SET);
                std::fwrite(field, 1, 4, f);
                ok = std::fflush(f) == 0 && ::ftruncate(fileno(f), static_cast<off_t>(dataStart + dataBytes)) == 0;
                break;
            }
            // In 64 bits: a size near 2^32 wraps to 0 in 32 and the walk would never move on.
            pos += 8 + static_cast<long long>(size) + (size & 1);
        }
    }
    std::fclose(f);
    return ok;
}

} // namespace platform::sndfile
