// SPDX-License-Identifier: MIT
// The sample chain on the desktop players with a samples folder that holds
// broken files beside a good one: broken files are logged and skipped or end the
// chain as the player's rules say, and nothing crashes.
#include "app/DesktopServices.h"
#include "platform/Log.h"
#include "platform/ProcessExit.h"
#include "sampleplayer/HXRandMusicPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void writeTone(const fs::path& path, double seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> x(static_cast<size_t>(seconds * 44100));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 660 * double(i) / 44100));
    sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
}

struct Reports : HXRandMusicPlayerDelegate {
    void playingNoisesStateChangedToPlaying(bool p) override { (p ? yes : no)++; }
    int yes = 0, no = 0;
};

class SampleChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-chain-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        fs::create_directories(dir / "samples");
        setenv("NOISEBED_RESOURCES", dir.c_str(), 1);
        previousSink = platform::setLogSink([this](const std::string& l) { lines.push_back(l); });
    }
    void TearDown() override
    {
        platform::setLogSink(std::move(previousSink));
        HXRandMusicPlayer::resetSamplesPathsForTests();
        fs::remove_all(dir);
    }
    void makeBrokenFiles()
    {
        std::ofstream(dir / "samples" / "a_empty.wav");
        std::ofstream(dir / "samples" / "b_text.wav") << "these are words, not sound\n";
        std::ofstream noise(dir / "samples" / "c_bytes.wav", std::ios::binary);
        for (int i = 0; i < 4000; ++i)
            noise.put(static_cast<char>((i * 7919) & 0xff));
        noise.close();
        // A real WAV cut short: its header promises a second, the data stops early.
        writeTone(dir / "samples" / "d_truncated.wav", 1.0);
        fs::resize_file(dir / "samples" / "d_truncated.wav", 3000);
    }
    int count(const std::string& text) const
    {
        int n = 0;
        for (auto& l : lines)
            n += l.find(text) != std::string::npos;
        return n;
    }

    fs::path dir;
    std::vector<std::string> lines;
    platform::LogSink previousSink;
};

TEST_F(SampleChainTest, BrokenFilesAreLoggedAndTheChainGoesOnOverGoodOnes)
{
    makeBrokenFiles();
    writeTone(dir / "samples" / "e_good.wav", 0.15);
    DesktopServices desktop;
    HXRandMusicPlayer::resetSamplesPathsForTests();
    ASSERT_EQ(HXRandMusicPlayer::getSamplesPaths().size(), 5u);
    Reports reports;
    {
        HXRandMusicPlayer player(&reports);
        player.setVolume(1.0f);
        // Each press picks another file; the broken ones fail to open and report
        // nothing, the good and the cut one play and the chain moves on by itself.
        for (int i = 0; i < 25; ++i) {
            player.play();
            pump(60);
        }
        pump(500);
        player.stop();
    }
    EXPECT_GT(count("Error: "), 0);
    EXPECT_GT(reports.yes, 0);
    EXPECT_GT(reports.no, 0); // stop() at least
}

TEST_F(SampleChainTest, OnlyBrokenFilesMeanNothingPlaysAndNothingIsReported)
{
    makeBrokenFiles();
    fs::remove(dir / "samples" / "d_truncated.wav");
    DesktopServices desktop;
    HXRandMusicPlayer::resetSamplesPathsForTests();
    Reports reports;
    HXRandMusicPlayer player(&reports);
    for (int i = 0; i < 6; ++i) {
        player.play();
        pump(30);
        EXPECT_FALSE(player.isPlaying());
    }
    EXPECT_EQ(reports.yes, 0);
    EXPECT_EQ(reports.no, 0);
    EXPECT_EQ(count("Error: "), 6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
