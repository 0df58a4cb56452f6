// SPDX-License-Identifier: MIT
// WavHeader::repair: a take left with wrong sizes by a failed write gets sizes
// that agree with what is on disk, whole frames only; a file it cannot repair
// (not RIFF WAVE, no format before the data, chunk sizes that lead nowhere) is
// left exactly as it was, and the walk over its chunks ends.
#include "TestAudio.h"
#include "platform/sndfile/WavHeader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace testaudio;

namespace {

std::string le32(uint32_t v)
{
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

std::string chunk(const char* id, uint32_t size, const std::string& body = {})
{
    return std::string(id, 4) + le32(size) + body;
}

// The 16-byte format of 16-bit stereo at 8000 Hz (4 bytes a frame).
const std::string kFormat = chunk("fmt ", 16,
                                  std::string("\x01\x00\x02\x00\x40\x1f\x00\x00\x00\x7d\x00\x00\x04\x00\x10\x00", 16));

} // namespace

TEST(WavHeader, RepairsSizesOrLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const std::string frames(1001, '\x11'); // 250 frames and a quarter
    const struct {
        const char* what;
        std::string bytes;
        bool repaired;
        long long dataBytes; // when repaired
    } cases[] = {
        {"sizes left at 0, a partial frame at the end", "RIFF" + le32(0) + "WAVE" + kFormat + chunk("data", 0) + frames,
         true, 1000},
        {"a chunk before the data with a pad byte", "RIFF" + le32(0) + "WAVE" + kFormat + chunk("LIST", 3, "abc") + '\0'
                                                        + chunk("data", 0xFFFFFFFF) + frames,
         true, 1000},
        // 8 + 0xFFFFFFF8 is 0 in 32 bits: the walk stood still on this chunk for ever.
        {"a chunk size that wraps 32 bits", "RIFF" + le32(0) + "WAVE" + kFormat + chunk("junk", 0xFFFFFFF8) + frames,
         false, 0},
        {"a chunk size that wraps 32 bits with its pad byte",
         "RIFF" + le32(0) + "WAVE" + kFormat + chunk("junk", 0xFFFFFFF7) + frames, false, 0},
        {"data before any format", "RIFF" + le32(0) + "WAVE" + chunk("data", 0) + frames, false, 0},
        {"not RIFF WAVE", "RIFX" + le32(0) + "WAVE" + kFormat + chunk("data", 0) + frames, false, 0},
        {"a header cut short", std::string("RIFF\0\0\0\0WA", 10), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.filePath("take.wav").toStdString();
        writeFile(path, c.bytes);
        ASSERT_EQ(platform::sndfile::WavHeader::repair(path), c.repaired);
        if (!c.repaired) {
            EXPECT_EQ(readFile(path), c.bytes);
            continue;
        }
        const WavLayout layout = readLayout(path);
        EXPECT_EQ(layout.dataSize, c.dataBytes);
        EXPECT_EQ(layout.fileSize, layout.dataStart + c.dataBytes);
        EXPECT_EQ(layout.riffSize, layout.fileSize - 8);
    }
}
