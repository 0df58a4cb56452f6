// SPDX-License-Identifier: MIT
// `noisebed render --fade-out D`: the same seeded render with and without the
// fade is the same file up to the fade, then the faded one follows the fade's
// curve down to silence at the last frame.
#include "mix/Fade.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<float> render(const fs::path& out, const std::string& extra)
{
    const std::string cmd = std::string(NOISEBED_BINARY) + " render --seconds 6 --balance -1 --seed 11 --output '" +
                            out.string() + "' " + extra + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    std::vector<float> x(static_cast<size_t>(info.frames));
    if (f) {
        sf_readf_float(f, x.data(), info.frames);
        sf_close(f);
    }
    return x;
}

TEST(RenderFade, TheLastSecondsFollowTheFadeToSilence)
{
    char dir[] = "/tmp/noisebed-fade.XXXXXX";
    const fs::path root = ::mkdtemp(dir);
    const std::vector<float> plain = render(root / "plain.wav", "");
    const std::vector<float> faded = render(root / "faded.wav", "--fade-out 4s");
    fs::remove_all(root);
    ASSERT_EQ(plain.size(), 6u * 44100);
    ASSERT_EQ(faded.size(), plain.size());

    const size_t start = 2 * 44100, length = 4 * 44100;
    // Untouched before the fade (the limiter looks a few ms ahead, hence the margin).
    for (size_t i = 0; i + 1000 < start; ++i)
        ASSERT_EQ(faded[i], plain[i]) << "frame " << i;
    // Frame by frame the faded file is the plain one times the fade's gain.
    for (size_t i = start; i < plain.size(); i += 997) {
        const double g = mix::Fade::gainAt(static_cast<double>(i - start) / length);
        ASSERT_NEAR(faded[i], plain[i] * g, 1e-4) << "frame " << i;
    }
    EXPECT_LT(std::fabs(faded.back()), 1e-6f);
    // The gain the file shows, frame by frame, never rises and never jumps.
    double previous = 1.0;
    for (size_t i = start; i < plain.size(); ++i) {
        if (std::fabs(plain[i]) < 0.01f)
            continue;
        const double g = faded[i] / plain[i];
        ASSERT_LE(g, previous + 1e-4) << "rises at frame " << i;
        ASSERT_GT(g, previous - 0.01) << "jumps at frame " << i;
        previous = g;
    }
}

} // namespace
