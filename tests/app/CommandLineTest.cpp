// SPDX-License-Identifier: MIT
// The command line as users type it, on the real executable: help and version,
// unknown options and stray arguments, numbers that are not what --help asks
// for, and a display that cannot be reached. Every mistake is one line naming
// it (then the usage, where the arguments made no sense at all) and status 2.
#include "CommandRun.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Result = testsupport::CommandRun;

// Each test gets a fresh temporary folder, made in SetUp and deleted with everything in it by
// TearDown, so a file written by one test can never satisfy the checks of another.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the template
        // must be a writable string whose buffer is passed. The returned path becomes dir.
        std::string tmpl = (fs::temp_directory_path() / "noisebed-cli-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    // remove_all also takes away any output that a render case left in the folder.
    void TearDown() override { fs::remove_all(dir); }

    // args is shell text after the binary; env is prefixed (e.g. "env -u DISPLAY").
    Result run(const std::string& args, const std::string& env = "") const
    {
        // The executable path comes from the NOISEBED_BINARY macro, and dir is passed as the run's
        // folder.
        return testsupport::runCommand(NOISEBED_BINARY, dir, args, env);
    }

    // When there is no newline, find returns npos and substr keeps the whole text.
    static std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
    // Counts newline characters, so one terminated message line counts as 1. A message without its
    // final newline would count as 0.
    static long lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

    // An X display number nobody serves here.
    static std::string deadDisplay()
    {
        // Counts up from 99 until no X socket file exists for that number. For example, if X99
        // exists and X100 does not, it returns ":100". The loop ends only on a free number.
        for (int n = 99;; ++n)
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                return ":" + std::to_string(n);
    }

    fs::path dir;
};

TEST_F(CommandLineTest, HelpAndVersionAnswerOnStdout)
{
    // Each case pairs the arguments with text that must appear somewhere on stdout.
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--help", "Usage: noisebed"},
        {"-h", "Usage: noisebed"},
        {"--version", "noisebed " NOISEBED_VERSION "\n"},
        {"render --help", "Usage: noisebed render"},
    };
    // Each case must exit 0, print its text and leave stderr empty. SCOPED_TRACE labels any
    // failure with the arguments.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // The top-level help must also list the render command.
    EXPECT_NE(run("--help").out.find("render"), std::string::npos) << "the commands are listed";
}

TEST_F(CommandLineTest, AnUnknownOptionOrStrayArgumentIsNamedThenTheUsage)
{
    // out is where a render would write. Every case expects it not to exist afterwards, so a
    // rejected command must stop before producing output.
    const std::string out = (dir / "x.wav").string();
    const struct {
        std::string args;
        const char* named;
    } cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"-bogus", "unknown option '-bogus'"},
        {"--bogus=1", "unknown option '--bogus'"},
        {"--version extra", "unexpected argument 'extra'"},
        {"extra", "unknown command 'extra'"},
        {"render --seconds 1 --output '" + out + "' --bogus", "unknown option '--bogus'"},
        {"render --seconds 1 --output '" + out + "' extra", "unexpected argument 'extra'"},
        {"render --output '" + out + "' --seconds", "missing value after '--seconds'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        // The named error must be on the first stderr line. The usage must start on a later line,
        // which the newline at the front of the search string requires.
        EXPECT_NE(firstLine(r.err).find(c.named), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nUsage: noisebed"), std::string::npos) << "the usage follows: " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(CommandLineTest, NumbersMustBeWhatHelpSays)
{
    // named is the option that the single error line must mention.
    const std::string out = (dir / "x.wav").string();
    const struct {
        std::string args;
        const char* named;
    } cases[] = {
        {"--seed ' -1'", "--seed"},  {"--seed +5", "--seed"},       {"--seed 0x1", "--seed"},
        {"--seed 1.0", "--seed"},    {"--seed -4", "--seed"},       {"--seed ''", "--seed"},
        {"--seed 18446744073709551616", "--seed"},
        {"--seconds 0x1", "--seconds"}, {"--seconds ' 1'", "--seconds"}, {"--seconds +1", "--seconds"},
        {"--seconds 1e3", "--seconds"}, {"--seconds inf", "--seconds"},  {"--seconds -1", "--seconds"},
        {"--seconds 1 --balance ' 0'", "--balance"}, {"--seconds 1 --balance +0.5", "--balance"},
        {"--seconds 1 --balance 2", "--balance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = "render " + c.args + " --output '" + out + "'";
        // rfind at position 0 is a prefix test. --seed cases get a valid --seconds 1 appended so
        // that only the seed is wrong; the other cases already carry their own --seconds.
        if (c.args.rfind("--seed", 0) == 0)
            args += " --seconds 1";
        const Result r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        // Exactly one newline on stderr: unlike the unknown-option cases, a bad number is not
        // followed by the usage.
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // And what --help promises is taken.
    for (const char* good : {"--seconds 0.5 --seed 007 --balance -0.25", "--seconds 1 --seed 18446744073709551615"}) {
        SCOPED_TRACE(good);
        const Result r = run(std::string("render ") + good + " --output '" + out + "'");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(fs::exists(out));
        // Removing the file lets the next good case show that it wrote its own output.
        fs::remove(out);
    }
}

TEST_F(CommandLineTest, NoReachableDisplayIsOneLinePointingElsewhere)
{
    const std::string dead = deadDisplay();
    // The env prefix unsets every variable that could choose a display or a platform, so each case
    // sets only what it names.
    const std::string clean = "env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE";
    // In the Wayland cases, XDG_RUNTIME_DIR is the empty test folder, so no wayland-9 socket can
    // exist there.
    const struct {
        const char* what;
        std::string env;
    } cases[] = {
        {"a display that is not running", clean + " DISPLAY=" + dead},
        {"nothing set", clean},
        {"X asked for, not running", clean + " DISPLAY=" + dead + " QT_QPA_PLATFORM=xcb"},
        {"Wayland asked for, no compositor",
         clean + " XDG_RUNTIME_DIR='" + dir.string() + "' WAYLAND_DISPLAY=wayland-9 QT_QPA_PLATFORM=wayland"},
        {"a Wayland session without its compositor",
         clean + " XDG_RUNTIME_DIR='" + dir.string() + "' WAYLAND_DISPLAY=wayland-9 XDG_SESSION_TYPE=wayland"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without arguments the program tries to open its window. Each case must end with status 2
        // and one stderr line that points to the play and render commands.
        const Result r = run("", c.env);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("noisebed play"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("noisebed render"), std::string::npos) << r.err;
    }
}

} // namespace
