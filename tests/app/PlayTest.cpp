// SPDX-License-Identifier: MIT
// `noisebed play` as users run it, on the test sound server: the sound reaches
// the sink at the level of the main sound with nothing at full scale, SIGTERM
// ends it with status 0, no sound server is one line and status 2, and a server
// that dies and comes back on the same socket finds the player playing again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string output(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

// Streams playing on the server.
bool aStreamPlays()
{
    return !output("pactl list sink-inputs short 2>/dev/null").empty();
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The player as a child process, its stderr kept in a file.
struct Player {
    pid_t pid = -1;
    std::string errFile;

    explicit Player(std::vector<std::string> args, const char* pulseServer = nullptr)
    {
        char name[] = "/tmp/noisebed-play-err.XXXXXX";
        const int fd = mkstemp(name);
        errFile = name;
        pid = fork();
        if (pid == 0) {
            dup2(fd, 2);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            if (pulseServer)
                setenv("PULSE_SERVER", pulseServer, 1);
            std::vector<char*> argv{const_cast<char*>(NOISEBED_BINARY), const_cast<char*>("play")};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(NOISEBED_BINARY, argv.data());
            _exit(127);
        }
        close(fd);
    }
    ~Player()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::remove(errFile.c_str());
    }
    bool running() const { return waitpid(pid, nullptr, WNOHANG) == 0; }
    // The exit status, or -1 when it has not ended within ms.
    int exitStatus(int ms)
    {
        int status = 0;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string stderrText() const { return output("cat '" + errFile + "'"); }
};

// seconds of the sink's monitor, stereo float frames.
std::vector<float> recordMonitor(double seconds)
{
    const size_t want = static_cast<size_t>(seconds * 44100) * 2;
    std::vector<float> v(want);
    FILE* p = popen("parec -d noisebed_null.monitor --format=float32le --channels=2 --rate=44100 --raw "
                    "--latency-msec=50",
                    "r");
    if (!p)
        return {};
    size_t got = 0;
    while (got < want) {
        const size_t n = fread(v.data() + got, sizeof(float), want - got, p);
        if (n == 0)
            break;
        got += n;
    }
    pclose(p);
    v.resize(got);
    return v;
}

TEST(PlayTest, ReachesTheSinkAtTheLevelOfTheMainSoundWithNothingAtFullScaleAndStopsOnSigterm)
{
    Player play({"--seed", "3"});
    ASSERT_TRUE(waitFor(aStreamPlays, 5000)) << play.stderrText();
    // 20 s at the centre of the slider: noise and samples both at full volume.
    const std::vector<float> heard = recordMonitor(20.0);
    ASSERT_GT(heard.size(), 2u * 44100 * 19);
    double energy = 0;
    float peak = 0;
    size_t atFullScale = 0;
    for (float s : heard) {
        energy += double(s) * s;
        peak = std::max(peak, std::fabs(s));
        atFullScale += std::fabs(s) >= 0.999f;
    }
    const double rms = std::sqrt(energy / double(heard.size()));
    std::printf("play over %.1f s at the sink: rms %.3f, peak %.4f, %zu samples at full scale\n",
                double(heard.size()) / 2 / 44100, rms, peak, atFullScale);
    // The noise alone (white or pink at gain 0.33) is 0.19 to 0.24 rms.
    EXPECT_GT(rms, 0.15);
    EXPECT_LT(rms, 0.40);
    EXPECT_EQ(atFullScale, 0u);
    // The master limiter's ceiling, -0.1 dBFS (and a 16-bit sink's rounding).
    EXPECT_LE(peak, 0.98856f + 1.0f / 32768);

    ASSERT_TRUE(play.running());
    kill(play.pid, SIGTERM);
    EXPECT_EQ(play.exitStatus(5000), 0) << play.stderrText();
    EXPECT_TRUE(waitFor([] { return !aStreamPlays(); }, 2000));
}

TEST(PlayTest, WithoutASoundServerSaysSoInOneLineAndExits2)
{
    Player play({}, "unix:/nonexistent/noisebed-no-server");
    EXPECT_EQ(play.exitStatus(10000), 2);
    const std::string err = play.stderrText();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("noisebed play: no sound output: ", 0), 0u) << err;
}

TEST(PlayTest, ASoundServerThatDiesAndComesBackFindsItPlayingAgain)
{
    const char* ctl = std::getenv("NOISEBED_TEST_SOUND_SERVER_CTL");
    if (!ctl)
        GTEST_SKIP() << "not run under tools/with-test-sound-server.sh";
    Player play({});
    ASSERT_TRUE(waitFor(aStreamPlays, 5000)) << play.stderrText();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(std::system((std::string(ctl) + " stop").c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_TRUE(play.running()) << play.stderrText();
        ASSERT_EQ(std::system((std::string(ctl) + " start").c_str()), 0);
        const auto back = Clock::now();
        ASSERT_TRUE(waitFor(aStreamPlays, 4000)) << play.stderrText();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - back).count();
        std::printf("playing again %lld ms after the server's return\n", static_cast<long long>(ms));
        EXPECT_LE(ms, 2000);
    }
    EXPECT_NE(play.stderrText().find("No sound output: the sound server cannot be reached"), std::string::npos);
    kill(play.pid, SIGTERM);
    EXPECT_EQ(play.exitStatus(5000), 0) << play.stderrText();
}

} // namespace
