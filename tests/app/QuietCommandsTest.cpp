// SPDX-License-Identifier: MIT
// The commands as a terminal sees them: `render`, `detect` and `play` print
// their own output and nothing of the program's log, which goes to the journal;
// --verbose and NOISEBED_LOG=stderr put the log on stderr too. On a terminal
// (a pseudo-terminal here) `play` keeps one status line, rewritten in place.
#include "CommandRun.h"
#include <gtest/gtest.h>

#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Output = testsupport::CommandRun;

class QuietCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-quiet-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir); }

    // The program with its stdout and stderr kept apart, neither a terminal.
    Output noisebed(const std::string& args, const std::string& env = "") const
    {
        return testsupport::runCommand(NOISEBED_BINARY, dir, args, "env -u NOISEBED_LOG " + env);
    }

    static bool soundServer() { return std::getenv("PULSE_SERVER") != nullptr; }

    // Where no login manager answers (the test's private system bus), play says
    // once that the machine may suspend: its own line, the only one allowed.
    static std::string withoutPowerLine(std::string text)
    {
        const size_t at = text.find("noisebed play: ");
        const size_t end = text.find('\n', at);
        if (at != std::string::npos && end != std::string::npos
            && text.find(": the machine may suspend while noisebed plays or records", at) < end)
            text.erase(at, end + 1 - at);
        return text;
    }

    fs::path dir;
};

TEST_F(QuietCommandsTest, RenderToAFilePrintsNothingAndItsLogOnlyWhenAskedFor)
{
    const std::string render = "render --seconds 1 --seed 4 --output '" + (dir / "out.wav").string() + "'";
    const struct {
        const char* how;
        std::string args;
        std::string env;
        bool logOnStderr;
    } cases[] = {
        {"plain", render, "", false},
        {"--verbose", render + " --verbose", "", true},
        {"NOISEBED_LOG=stderr", render, "NOISEBED_LOG=stderr", true},
        {"NOISEBED_LOG=journal", render, "NOISEBED_LOG=journal", false},
        {"--verbose over NOISEBED_LOG=journal", render + " --verbose", "NOISEBED_LOG=journal", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove(dir / "out.wav");
        const Output r = noisebed(c.args, c.env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(fs::exists(dir / "out.wav"));
        EXPECT_EQ(r.out, "");
        if (c.logOnStderr) {
            // The media manager's start, as every log line: stamped, in the house form.
            EXPECT_NE(r.err.find("] <HXMM::start:"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("noisebed render:"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
    const Output wrong = noisebed(render, "NOISEBED_LOG=loud");
    EXPECT_EQ(wrong.exitCode, 0) << "a log setting is no reason to fail";
    EXPECT_EQ(wrong.err, "noisebed: NOISEBED_LOG takes \"stderr\" or \"journal\", not \"loud\"; ignored\n");
}

TEST_F(QuietCommandsTest, DetectPrintsItsTakesAndSummaryAndNothingElse)
{
    // 20 s of quiet room with a second of loud tone at 8 s.
    const int rate = 16000;
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir / "night.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> samples(static_cast<size_t>(20 * rate));
    uint32_t noise = 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        samples[i] = 0.002f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
        if (i >= size_t(8 * rate) && i < size_t(9 * rate))
            samples[i] += 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / rate));
    }
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    fs::create_directory(dir / "takes");

    const Output r = noisebed("detect '" + (dir / "night.wav").string() + "' --output-dir '" + (dir / "takes").string()
                           + "' --start '2026-03-07 23:00:00'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // One line for the take, then the summary: nothing of the log among them.
    EXPECT_NE(r.out.find("23:00:0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 take, "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('<'), std::string::npos) << r.out;
}

TEST_F(QuietCommandsTest, PlayOffATerminalPrintsNothing)
{
    if (!soundServer())
        GTEST_SKIP() << "needs the test sound server: run under tools/with-test-sound-server.sh";
    const Output r = noisebed("play --sleep-timer 1 --fade 0");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(withoutPowerLine(r.err), "");
}

TEST_F(QuietCommandsTest, PlayOnATerminalKeepsOneStatusLineOfTheColourAndTheTimeLeft)
{
    if (!soundServer())
        GTEST_SKIP() << "needs the test sound server: run under tools/with-test-sound-server.sh";
    int terminal = -1;
    winsize size {};
    size.ws_col = 100;
    size.ws_row = 24;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::unsetenv("NOISEBED_LOG");
        ::execl(NOISEBED_BINARY, NOISEBED_BINARY, "play", "--sleep-timer", "3", "--fade", "1", nullptr);
        ::_exit(127);
    }
    // All it writes until it leaves (the terminal's end reads as an error then).
    std::string seen;
    for (;;) {
        pollfd p {terminal, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            break;
        std::array<char, 4096> buffer {};
        const ssize_t n = ::read(terminal, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        seen.append(buffer.data(), static_cast<size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;

    // Every write starts at the line's beginning and clears what is left of the last one: no new line, ever.
    seen = withoutPowerLine(seen);
    EXPECT_EQ(seen.find('\n'), std::string::npos) << seen;
    std::vector<std::string> shown;
    for (size_t at = 0; at < seen.size();) {
        ASSERT_EQ(seen[at], '\r') << seen.substr(at);
        const size_t end = seen.find("\033[K", at);
        ASSERT_NE(end, std::string::npos) << seen.substr(at);
        shown.push_back(seen.substr(at + 1, end - at - 1));
        at = end + 3;
    }
    ASSERT_GE(shown.size(), 4u) << seen;
    EXPECT_EQ(shown.back(), "") << "the line is taken away at the end";
    bool counted = false;
    bool faded = false;
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
        const std::string& line = shown[i];
        SCOPED_TRACE(line);
        const bool colour = line.rfind("playing white noise", 0) == 0 || line.rfind("playing pink noise", 0) == 0;
        // "" is the line taken away for a line of play's own above it.
        EXPECT_TRUE(colour || line == "stopped" || line.empty());
        counted = counted || line.find(", sleep timer 00:02 left") != std::string::npos;
        faded = faded || line.find(", fading out") != std::string::npos;
    }
    EXPECT_TRUE(counted) << "the time left, second by second";
    EXPECT_TRUE(faded);
}

} // namespace
