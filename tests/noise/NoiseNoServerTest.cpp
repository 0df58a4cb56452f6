// SPDX-License-Identifier: MIT
// The noise stream with no sound server to talk to: starting it must fail with the
// queue creation's bare log line and a non-zero status, and nothing may crash.
#include "noise/NoiseGenerator.h"

#include "platform/Log.h"
#include "platform/ScopedServices.h"
#include "platform/qt/QtAudioQueueService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include "platform/ProcessExit.h"

using namespace platform::qt;

namespace {

TEST(NoiseNoServer, StartFailsCleanlyAndCanBeRetried)
{
    platform::qt::QtAudioQueueService service;
    platform::Services s = platform::services();
    s.audioQueue = &service;
    platform::ScopedServices scope(s);

    std::vector<std::string> lines;
    auto previousSink = platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
    {
        NoiseGenerator g;
        g.setVolume(1.0);
        g.setType(2);
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            lines.clear();
            g.startAudio();
            // The queue's own bare line, besides the output's (logged when it changes).
            std::vector<std::string> queueLines;
            for (const std::string& l : lines)
                if (l.find("No sound output") == std::string::npos)
                    queueLines.push_back(l);
            ASSERT_EQ(queueLines.size(), 1u);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(queueLines[0], m, std::regex("AudioQueueNewOutput returned (-?[0-9]+)")))
                << queueLines[0];
            EXPECT_NE(std::stoi(m[1].str()), 0);
            // The stream counts as started until it is stopped; the stop has nothing to dispose.
            EXPECT_TRUE(g.isPlaying());
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            g.stopAudio();
            EXPECT_FALSE(g.isPlaying());
        }
        EXPECT_EQ(g.defaultOutputDeviceChanged(), 0);
        EXPECT_EQ(lines.back().rfind("AudioQueueNewOutput returned ", 0), 0u);
    }
    platform::setLogSink(std::move(previousSink));
}

} // namespace

int main(int argc, char** argv)
{
    // Point the sound client at a socket nobody listens on, and keep it from
    // starting a server of its own, before Qt's audio side first looks.
    static QTemporaryDir dir;
    const std::string conf = (dir.path() + "/client.conf").toStdString();
    std::ofstream(conf) << "autospawn = no\n";
    setenv("PULSE_CLIENTCONFIG", conf.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + dir.path() + "/no-such-server").toStdString().c_str(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
