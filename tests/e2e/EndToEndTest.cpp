// SPDX-License-Identifier: MIT
// The real noisebed binary as a person uses it: its window on a private X server
// (Xvfb), pressed with the mouse and the keyboard through xdotool, heard through
// the test sound server's null sink, its takes read back from the store and the
// Trash, its remembered choices from its settings file; ended by closing its
// window or by the session's signals. Every wait is on a condition (a window,
// a file, a level, a log line) with a deadline, never on a bare sleep.
#include "tests/e2e/NoisebedProcess.h"
#include "tests/e2e/ScriptedMicrophone.h"
#include "tests/e2e/SinkMonitor.h"
#include "tests/e2e/Waits.h"
#include "tests/e2e/XServer.h"

#include "tests/support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the test sound server: run under tools/with-test-sound-server.sh (make test)";
        ASSERT_TRUE(home.isValid());
        std::string why;
        ASSERT_TRUE(x.start(&why)) << why;
        ASSERT_TRUE(app.start(x.display(), home.path(), &why)) << why;
    }

    void TearDown() override
    {
        app.stop();
        x.stop();
    }

    fs::path store() const { return fs::path(home.path().toStdString()) / "noisebed" / "Documents"; }
    fs::path trash() const { return fs::path(home.path().toStdString()) / "Trash"; }

    // Records for a bit more than a second with the Record key and stops; the take's name.
    std::string recordATake()
    {
        app.click("buttonRecord");
        std::string take;
        EXPECT_TRUE(e2e::waitFor([&] {
            take = e2e::onlyEntry(store());
            return !take.empty() && e2e::fileSize(store() / take) > 44 + 8000 * 4 + 4000;
        }, 10000)) << "a take grows in the store while recording";
        app.click("buttonRecord");
        EXPECT_TRUE(e2e::waitFor([&] { return e2e::wavFrames(store() / take) >= 8000; }, 5000))
            << "the stopped take is a readable WAV of at least one second";
        return take;
    }

    QTemporaryDir home;
    e2e::XServer x;
    e2e::NoisebedProcess app;
};

TEST_F(EndToEndTest, StartFillsTheOutputWithNoiseAndStopSilencesIt)
{
    e2e::SinkMonitor monitor;
    ASSERT_TRUE(monitor.start());
    EXPECT_LT(monitor.levelOver(500), 0.001) << "nothing plays before START";

    app.click("buttonStartStop");
    double level = 0;
    ASSERT_TRUE(e2e::waitFor([&] { return (level = monitor.levelOver(300)) > 0.05; }, 5000))
        << "the noise reaches the output after START; last level " << level;
    // White or pink noise at its gain with samples over it: loud enough to hear, never clipping.
    level = monitor.levelOver(1000);
    EXPECT_GT(level, 0.05);
    EXPECT_LT(level, 0.7);
    EXPECT_LE(monitor.peak(), 1.0f);

    app.click("buttonStartStop");
    EXPECT_TRUE(e2e::waitFor([&] { return monitor.levelOver(300) < 0.001; }, 5000)) << "STOP silences the output";
}

TEST_F(EndToEndTest, RecordedTakeGoesToTheTrashFromTheBrowserAndUndoBringsItBack)
{
    const std::string take = recordATake();
    ASSERT_FALSE(take.empty());
    e2e::WavInfo info = e2e::wavInfo(store() / take);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, 8000);

    app.click("buttonRecords");
    ASSERT_TRUE(app.waitForLog("got filename:", 5000)) << "RECORDS opens the browser";
    app.key("Down");
    app.key("Delete");
    ASSERT_TRUE(e2e::waitFor([&] { return !fs::exists(store() / take); }, 5000)) << "Delete takes the row's file away";
    EXPECT_TRUE(fs::exists(trash() / "files" / take)) << "the take lies in the Trash";
    EXPECT_TRUE(fs::exists(trash() / "info" / (take + ".trashinfo")));
    EXPECT_EQ(e2e::wavFrames(trash() / "files" / take), info.frames) << "the file is moved, not rewritten";

    app.key("ctrl+z");
    ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(store() / take); }, 5000)) << "Undo puts the take back";
    EXPECT_FALSE(fs::exists(trash() / "files" / take));
    EXPECT_FALSE(fs::exists(trash() / "info" / (take + ".trashinfo")));
    EXPECT_EQ(e2e::wavFrames(store() / take), info.frames);

    // Escape goes back to the main screen, whose START works again.
    app.key("Escape");
    e2e::SinkMonitor monitor;
    ASSERT_TRUE(monitor.start());
    app.click("buttonStartStop");
    EXPECT_TRUE(e2e::waitFor([&] { return monitor.levelOver(300) > 0.05; }, 5000))
        << "after Escape the main screen's START is pressed, not a row of the browser";
}

TEST_F(EndToEndTest, ClosingTheWindowWhileRecordingLeavesAValidTake)
{
    app.click("buttonRecord");
    std::string take;
    ASSERT_TRUE(e2e::waitFor([&] {
        take = e2e::onlyEntry(store());
        return !take.empty() && e2e::fileSize(store() / take) > 44 + 8000 * 4;
    }, 10000)) << "a take grows in the store while recording";

    app.closeWindow();
    ASSERT_TRUE(app.waitForExit(20000)) << "the program ends when its window is closed; its log:\n" << app.log().toStdString();
    EXPECT_EQ(app.exitCode(), 0);
    const e2e::WavInfo info = e2e::wavInfo(store() / take);
    EXPECT_TRUE(info.valid) << "the take cut off by closing is a WAV file a player opens";
    EXPECT_GE(info.frames, 8000) << "and holds what was recorded";
    EXPECT_EQ(info.channels, 2);
}

// The window with a microphone of the test's own and its own settings folder,
// ended the way a session ends it.
class SessionEndTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the test sound server: run under tools/with-test-sound-server.sh (make test)";
        ASSERT_TRUE(home.isValid());
        std::string why;
        ASSERT_TRUE(mic.start(home.path().toStdString(), &why)) << why;
        // The program takes its environment from this process when it starts.
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        savedSource = qgetenv("PULSE_SOURCE");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
        qputenv("PULSE_SOURCE", QByteArray::fromStdString(mic.sourceName()));
        EndToEndTest::SetUp();
        restore("XDG_CONFIG_HOME", savedConfig);
        restore("PULSE_SOURCE", savedSource);
    }

    void TearDown() override
    {
        EndToEndTest::TearDown();
        mic.stop();
    }

    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // The balance in the settings file, if there is one.
    std::optional<float> rememberedBalance() const
    {
        std::ifstream file(home.path().toStdString() + "/config/noisebed/noisebed.conf");
        std::string line;
        while (std::getline(file, line))
            if (line.rfind("balance=", 0) == 0)
                return std::stof(line.substr(8));
        return std::nullopt;
    }

    // The highest power of freq over any half second of the take.
    static double loudestTone(const fs::path& take, double freq)
    {
        SF_INFO info{};
        SNDFILE* f = sf_open(take.c_str(), SFM_READ, &info);
        if (!f)
            return 0;
        std::vector<short> frames;
        if (info.channels == 2) {
            frames.resize(size_t(info.frames) * 2);
            frames.resize(size_t(sf_readf_short(f, frames.data(), info.frames)) * 2);
        }
        sf_close(f);
        double loudest = 0;
        for (size_t first = 0; first + 4000 <= frames.size() / 2; first += 2000)
            loudest = std::max(loudest, testsupport::tonePower(frames, freq, first, first + 4000));
        return loudest;
    }

    e2e::ScriptedMicrophone mic;
    QByteArray savedConfig, savedSource;
};

TEST_F(SessionEndTest, SigtermWhileRecordingEndsLikeACloseAndTheBalanceIsRememberedWhenLetGo)
{
    app.click("sliderVol", 0.9);
    ASSERT_TRUE(e2e::waitFor([&] { return rememberedBalance().value_or(0) > 0.3f; }, 5000))
        << "the balance is in the settings file as soon as the slider is let go";
    const float balance = *rememberedBalance();

    e2e::SinkMonitor monitor;
    ASSERT_TRUE(monitor.start());
    app.click("buttonStartStop");
    ASSERT_TRUE(e2e::waitFor([&] { return monitor.levelOver(300) > 0.02; }, 5000)) << "the main sound plays";
    app.click("buttonRecord");
    std::string take;
    ASSERT_TRUE(e2e::waitFor([&] {
        take = e2e::onlyEntry(store());
        return !take.empty() && e2e::fileSize(store() / take) > 44 + 8000 * 4;
    }, 10000)) << "a take grows in the store while recording";

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(20000)) << "SIGTERM ends the program; its log:\n" << app.log().toStdString();
    EXPECT_EQ(app.exitCode(), 0) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("SIGTERM"))) << "the log says why the window ended";
    EXPECT_EQ(rememberedBalance(), balance);
    const e2e::WavInfo info = e2e::wavInfo(store() / take);
    EXPECT_TRUE(info.valid) << "the take ended by SIGTERM is a WAV file a player opens";
    EXPECT_GE(info.frames, 8000) << "and holds what was recorded";
    EXPECT_EQ(info.channels, 2);
    EXPECT_TRUE(e2e::waitFor([&] { return monitor.levelOver(300) < 0.001; }, 5000)) << "the main sound is gone";
}

TEST_F(SessionEndTest, SigtermWhileListeningKeepsTheTakeOfTheSoundHeard)
{
    app.click("buttonListen");
    // The listener learns the room's quiet first; then a tone, which becomes a take.
    const std::int64_t before = mic.framesPlayed();
    ASSERT_TRUE(e2e::waitFor([&] { return mic.framesPlayed() - before >= 2 * e2e::ScriptedMicrophone::kRate; }, 10000));
    mic.setTone(440);
    std::string take;
    ASSERT_TRUE(e2e::waitFor([&] {
        take = e2e::onlyEntry(store());
        return !take.empty() && e2e::wavFrames(store() / take) >= 3 * 8000;
    }, 15000)) << "the sound heard becomes a take being written; its log:\n" << app.log().toStdString();

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(20000)) << "SIGTERM ends the program; its log:\n" << app.log().toStdString();
    EXPECT_EQ(app.exitCode(), 0) << app.log().toStdString();
    const e2e::WavInfo info = e2e::wavInfo(store() / take);
    EXPECT_TRUE(info.valid) << "the running take is kept as a WAV file a player opens";
    EXPECT_GE(info.frames, 3 * 8000);
    EXPECT_EQ(info.rate, 8000);
    EXPECT_GT(loudestTone(store() / take, 440), 1e-3) << "the take holds the sound heard";
}

} // namespace
