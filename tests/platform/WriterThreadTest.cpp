// SPDX-License-Identifier: MIT
// The render's writer thread: blocks reach the file in the order they were
// handed over, whole, with only a few in flight; a failed write stops the
// render early and is reported; an empty hand-over writes nothing.
#include "platform/offline/WriterThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using platform::offline::WriterThread;

namespace {

TEST(WriterThread, BlocksArriveInOrderAndAFailedWriteStopsTheRender)
{
    struct Case {
        const char* name;
        int blocks;
        int failAt; // the write that fails, -1 none
    } cases[] = {{"none", 0, -1}, {"one", 1, -1}, {"many", 50, -1}, {"first fails", 50, 0}, {"later fails", 50, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> written;
        std::atomic<int> calls{0};
        WriterThread thread(
            [&](const float* samples, size_t count) {
                const int call = calls.fetch_add(1);
                if (call == c.failAt)
                    return false;
                written.insert(written.end(), samples, samples + count);
                return true;
            },
            64);
        int handed = 0;
        for (int b = 0; b < c.blocks; ++b) {
            float* block = thread.acquire();
            if (!block)
                break;
            // Every block starts a little inside its memory, as the render's first one does.
            for (int i = 0; i < 64; ++i)
                block[i] = static_cast<float>(b * 100 + i);
            thread.submit(block + 1, b % 3 == 2 ? 0 : 63);
            ++handed;
        }
        const bool ok = thread.finish();
        EXPECT_EQ(ok, c.failAt < 0);
        if (c.failAt < 0) {
            EXPECT_EQ(handed, c.blocks);
            std::vector<float> expected;
            for (int b = 0; b < c.blocks; ++b)
                for (int i = 1; b % 3 != 2 && i < 64; ++i)
                    expected.push_back(static_cast<float>(b * 100 + i));
            EXPECT_EQ(written, expected);
        } else {
            // The render learns of the failure within the blocks in flight, and nothing is written after it.
            EXPECT_LT(handed, c.failAt + 2 + static_cast<int>(WriterThread::kBlocksInFlight) * 2);
            EXPECT_EQ(calls.load(), c.failAt + 1);
        }
        EXPECT_EQ(thread.acquire(), nullptr);
    }
}

} // namespace
