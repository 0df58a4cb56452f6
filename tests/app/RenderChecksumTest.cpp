// SPDX-License-Identifier: MIT
// Seeded renders against the checksums of the files the render made before its
// mixing moved into the one mix shared with the live output: the move, the
// writer thread and the limiter's quick path must not change a single byte.
// The table covers both sample formats, fade-outs (starting inside a block,
// across blocks, as long as the render), balances from samples only to noise
// only, a length whose limiter tail crosses a block boundary, and lengths long
// enough for many samples to follow one another.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* args;
    const char* sha256;
};

const Case kCases[] = {
    {"--seed 1 --seconds 0.01",
     "092429d1f4a2e5f9651a0366c4bd71617a52e663ec19fe05b601e2e214f77c26"},
    {"--seed 7 --seconds 1.5",
     "ac30a8df7f2cded106e3c12313430b66640b3e4cc0d7690772acbce25dbfe7f2"},
    {"--seed 7 --seconds 1.5 --format s16",
     "ed35f73007fd6b6c6e71cd115b56142f11e0746f5c6215b218cfb35db51bf15e"},
    {"--seed 42 --seconds 2.970975057 --fade-out 2s",
     "f39d2291666a03b4ec49cb9841662a7ef86e6c53d434bfbd719e83ec63622e36"},
    {"--seed 42 --seconds 30",
     "8b800a7f4424859b4bb366a35d939be6c7a4c9cd97353dbde65087db916f414a"},
    {"--seed 42 --seconds 30 --format s16 --fade-out 10s",
     "4f29726b9fd1f483e95d98ced2638cf9c8f43bced0136c0f228172a75e58b7de"},
    {"--seed 3 --seconds 20 --fade-out 7s --balance 0.5",
     "827951be4b53e72c9680f5d372c75d384d13b502956651e43e559bd0ca4ec9bb"},
    {"--seed 5 --seconds 12 --balance -0.6",
     "80691625159743938acfb057219bd11439f1003383cb38ea51ff5b5a713e3231"},
    {"--seed 9 --seconds 4 --fade-out 4s",
     "9bdbb5bfdfef9ec6aea7b966a58eed6931e01a2518cc59cf08b0ac7f22ca9fbd"},
    {"--seed 11 --seconds 60 --format s16 --fade-out 20s --balance 0.9",
     "41cb13f4d811b99980626d1813848f032a4004a2bd0d5c153c019452acba8d5d"},
    {"--seed 2026 --seconds 95.3 --fade-out 1s --balance -0.2",
     "dbe458780d2e4c6aeabd2b917f29e9d0db77f83b9d5dac7abf40cd811eff9949"},
    {"--seed 13 --seconds 7 --balance 1",
     "9fc84e366b6f7ba98f9491d00c797b2b525812acce710eeebbea4349aa515d61"},
    {"--seed 13 --seconds 7 --balance -1 --format s16",
     "639f7f2b45b1da20a6bc16efb9d908549fb506573d102c666c094fd18b54cc34"},
};

std::string sha256Of(const fs::path& path)
{
    const std::string cmd = "sha256sum '" + path.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return {};
    std::array<char, 65> sum{};
    const size_t got = std::fread(sum.data(), 1, 64, p);
    pclose(p);
    return std::string(sum.data(), got);
}

TEST(RenderChecksums, SeededRendersAreTheSameFilesByteForByte)
{
    std::string tmpl = (fs::temp_directory_path() / "noisebed-checksum-XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    const fs::path out = dir / "out.wav";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        const std::string cmd =
            "'" NOISEBED_BINARY "' render " + std::string(c.args) + " --output '" + out.string() + "' 2>/dev/null";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(sha256Of(out), c.sha256);
        fs::remove(out);
    }
    fs::remove_all(dir);
}

} // namespace
