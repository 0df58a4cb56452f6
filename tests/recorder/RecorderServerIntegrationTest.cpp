// SPDX-License-Identifier: MIT
// The recorder and the night listener on the desktop's services against the
// test sound server. The server is killed and started again on the same
// socket while a take records: no crash, the take so far is a valid file, the
// recording goes on in a new take within 2 s of the server's return, and the
// state reported is true throughout. A scripted microphone (a pipe source the
// test loads and feeds) gives the listener two sounds in steady noise: two
// takes in the store, named by their start, each holding its own sound.
#include "app/DesktopServices.h"
#include "media/HXMM.h"
#include "StoreFiles.h"
#include "recorder/RecordStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include "ToneMeasure.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/ProcessExit.h"
#include "WaitUntil.h"

namespace fs = std::filesystem;

namespace {

class StateLog : public HXMMDelegate {
public:
    void recordingStateChangeToRecording(bool v) override { recording = v; }
    void playingRecordPlaybackStateChangedToPlaying(bool) override {}
    void playingNoisesStateChangedToPlaying(bool) override {}
    void listeningStateChangeToListening(bool v) override { listening = v; }
    void listeningTakeStateChangedToWriting(bool v) override { writing = v; }
    void inputStatusChanged(const std::string& m) override { status = m; }
    bool recording = false;
    bool listening = false;
    bool writing = false;
    std::string status;
};


int serverCtl(const std::string& what)
{
    const char* ctl = std::getenv("NOISEBED_TEST_SOUND_SERVER_CTL");
    return std::system((std::string("'") + ctl + "' " + what + " >/dev/null 2>&1").c_str());
}

int pactl(const std::string& args)
{
    return std::system(("pactl " + args + " >/dev/null 2>&1").c_str());
}

struct Take {
    int rate = 0;
    int channels = 0;
    std::vector<short> frames;
};

bool readTake(const fs::path& path, Take* take)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return false;
    take->rate = info.samplerate;
    take->channels = info.channels;
    take->frames.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, take->frames.data(), info.frames);
    sf_close(f);
    return true;
}

using testsupport::storeFiles;

class RecorderServerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("NOISEBED_TEST_SOUND_SERVER_CTL"))
            GTEST_SKIP() << "needs tools/with-test-sound-server.sh";
        HXMM::resetShared();
        services = std::make_unique<DesktopServices>();
        for (const std::string& name : storeFiles())
            fs::remove(fs::path(RecordStore::documentsDirectory()) / name);
        HXMM::get()->setDelegate(&log);
    }
    void TearDown() override
    {
        if (!services)
            return;
        HXMM::get()->stopAll();
        HXMM::resetShared();
        services.reset();
        serverCtl("start");
        pactl("set-default-source noisebed_sine");
    }
    std::unique_ptr<DesktopServices> services;
    StateLog log;
};

TEST_F(RecorderServerIntegrationTest, ServerKilledAndRestartedWhileATakeRecords)
{
    HXMM* mm = HXMM::get();
    mm->startRecording();
    ASSERT_TRUE(mm->isRecording());
    ASSERT_TRUE(log.recording);
    const std::string first = mm->recorderEngine()->currentFilename();
    const fs::path firstPath = HXMM::fileInDocs(first);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(firstPath) && fs::file_size(firstPath) > 44 + 8000 * 4; }, 5000));

    ASSERT_EQ(serverCtl("stop"), 0);
    ASSERT_TRUE(waitUntil([&] { return !mm->isRecording(); }, 3000)) << "the take ends with the server";
    // The report follows the end through the event loop, after the take is on disk.
    EXPECT_TRUE(waitUntil([&] { return !log.recording && !log.status.empty(); }, 3000)) << "the screen is told";
    EXPECT_NE(log.status.find("Microphone lost"), std::string::npos) << log.status;
    Take take;
    ASSERT_TRUE(readTake(firstPath, &take)) << "the take so far is a valid file";
    EXPECT_EQ(take.rate, 8000);
    EXPECT_EQ(take.channels, 2);
    EXPECT_GT(take.frames.size(), size_t(8000 * 2)) << "holding what was recorded";

    // Nothing comes back while the server is away, and nothing empty is left.
    waitUntil([] { return false; }, 1200);
    EXPECT_FALSE(mm->isRecording());
    EXPECT_EQ(storeFiles(), std::vector<std::string> {first});

    ASSERT_EQ(serverCtl("start"), 0);
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitUntil([&] { return mm->isRecording(); }, 4000)) << "recording goes on by itself";
    EXPECT_LE(back.elapsed(), 2000) << "within 2 s of the server's return";
    EXPECT_TRUE(log.recording);
    EXPECT_EQ(log.status, "");
    const std::string second = mm->recorderEngine()->currentFilename();
    EXPECT_NE(second, first) << "in a new take";
    ASSERT_TRUE(waitUntil([&] { return fs::file_size(HXMM::fileInDocs(second)) > 44 + 8000 * 4; }, 5000));
    mm->stopRecording();
    EXPECT_FALSE(log.recording);
    Take again;
    ASSERT_TRUE(readTake(HXMM::fileInDocs(second), &again));
    EXPECT_GT(again.frames.size(), size_t(8000 * 2));
}

TEST_F(RecorderServerIntegrationTest, RecordWithoutAServerLeavesNoFileAndStartsWhenItIsBack)
{
    ASSERT_EQ(serverCtl("stop"), 0);
    HXMM* mm = HXMM::get();
    mm->startRecording();
    EXPECT_FALSE(mm->isRecording());
    EXPECT_FALSE(log.recording);
    EXPECT_NE(log.status.find("No microphone"), std::string::npos) << log.status;
    EXPECT_TRUE(storeFiles().empty()) << "no empty take";
    EXPECT_FALSE(mm->isAnyRecorded());

    ASSERT_EQ(serverCtl("start"), 0);
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitUntil([&] { return mm->isRecording(); }, 4000));
    EXPECT_LE(back.elapsed(), 2000);
    EXPECT_EQ(log.status, "");
    mm->stopRecording();
}

// ---- the scripted microphone ----------------------------------------------------------------

// Writes frames to the pipe source as a microphone delivers them: in real time
// (the takes are named after the moment they were heard).
class ScriptedMicrophone {
public:
    explicit ScriptedMicrophone(const fs::path& fifo) : fifo_(fifo) {}
    ~ScriptedMicrophone()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool open()
    {
        fd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        clock_.start();
        return fd_ >= 0;
    }
    // seconds of steady noise, or of a tone at freq over it.
    void play(double seconds, double freq = 0)
    {
        const int frames = int(seconds * 8000);
        std::vector<short> buf;
        for (int i = 0; i < frames; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            double x = 0.003 * (double(state_ >> 11) / double(1ULL << 53) * 2.0 - 1.0);
            if (freq > 0)
                x += 0.3 * std::sin(2 * M_PI * freq * double(n_) / 8000.0);
            ++n_;
            const auto s = short(std::lround(x * 32767));
            buf.push_back(s);
            buf.push_back(s);
            if (buf.size() >= 800) { // 50 ms
                write(buf);
                buf.clear();
            }
        }
        write(buf);
    }

private:
    void write(const std::vector<short>& buf)
    {
        const char* p = reinterpret_cast<const char*>(buf.data());
        size_t left = buf.size() * sizeof(short);
        while (left > 0) {
            const ssize_t w = ::write(fd_, p, left);
            if (w > 0) {
                p += w;
                left -= size_t(w);
            } else {
                waitUntil([] { return false; }, 5);
            }
        }
        // No more than 100 ms ahead of real time, with the event loop running meanwhile.
        written_ += long(buf.size() / 2);
        waitUntil([this] { return clock_.elapsed() + 100 >= written_ / 8; }, 2000);
    }
    fs::path fifo_;
    QElapsedTimer clock_;
    long written_ = 0; // frames
    int fd_ = -1;
    uint64_t state_ = 42;
    long n_ = 0;
};

using testsupport::tonePower;

TEST_F(RecorderServerIntegrationTest, TwoSoundsHeardByTheListenerBecomeTwoTakes)
{
    const char* serverDir = std::getenv("NOISEBED_TEST_SOUND_SERVER_DIR");
    ASSERT_NE(serverDir, nullptr);
    const fs::path fifo = fs::path(serverDir) / "scripted-mic";
    fs::remove(fifo);
    ASSERT_EQ(pactl("load-module module-pipe-source source_name=scripted_mic file='" + fifo.string()
                    + "' format=s16le rate=8000 channels=2"),
              0);
    ASSERT_EQ(pactl("set-default-source scripted_mic"), 0);
    ScriptedMicrophone mic(fifo);
    ASSERT_TRUE(mic.open());

    HXMM* mm = HXMM::get();
    mm->startListening();
    ASSERT_TRUE(waitUntil([&] { return mm->isListening(); }, 3000)) << log.status;
    EXPECT_TRUE(log.listening);
    mic.play(8);
    mic.play(1.5, 440);
    mic.play(7);
    mic.play(1, 660);
    mic.play(6);
    ASSERT_TRUE(waitUntil([&] { return storeFiles().size() == 2 && !log.writing; }, 10000))
        << storeFiles().size() << " takes";
    mm->stopListening();
    EXPECT_FALSE(log.listening);

    const std::vector<std::string> names = storeFiles();
    ASSERT_EQ(names.size(), 2u);
    // Named by their start: 8.5 s apart in the input (each 2 s before its sound).
    auto secondsOf = [](const std::string& name) {
        int y, mo, d, h, mi, s;
        EXPECT_EQ(std::sscanf(name.c_str(), "record_%d_%d_%d_%d_%d_%d", &y, &mo, &d, &h, &mi, &s), 6) << name;
        return h * 3600 + mi * 60 + s;
    };
    const int apart = (secondsOf(names[1]) - secondsOf(names[0]) + 86400) % 86400;
    EXPECT_NEAR(apart, 8.5, 1.6) << names[0] << " " << names[1];
    const double freqs[] = {440, 660};
    const double lengths[] = {2 + 1.5 + 4, 2 + 1 + 4};
    for (size_t k = 0; k < 2; ++k) {
        Take take;
        ASSERT_TRUE(readTake(HXMM::fileInDocs(names[k]), &take)) << names[k];
        EXPECT_EQ(take.rate, 8000);
        EXPECT_EQ(take.channels, 2);
        EXPECT_NEAR(double(take.frames.size()) / 2 / 8000, lengths[k], 0.25) << names[k];
        const double own = tonePower(take.frames, freqs[k], 2 * 8000 + 800, 2 * 8000 + 4800);
        const double other = tonePower(take.frames, freqs[1 - k], 2 * 8000 + 800, 2 * 8000 + 4800);
        EXPECT_GT(own, 1e-3) << names[k] << " holds its sound 2 s in";
        EXPECT_LT(other, own / 100) << names[k];
    }
    EXPECT_EQ(mm->recorderEngine()->currentFilename(), names[1]) << "the newest take is current";
    pactl("unload-module module-pipe-source");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
