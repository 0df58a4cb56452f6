// SPDX-License-Identifier: MIT
// Durations on the command line: what is one, what is not, and the one-line
// errors of the options that take them.
#include "app/Duration.h"
#include "app/CommandParser.h"
#include "app/WindowOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono;

// A seconds value of −1 marks a text that must be rejected. Every other text must give exactly
// that many seconds. Units h, m and s come in that order, each at most once, and a bare number
// means seconds. Signs, spaces, decimals, hex, capitals and oversized values such as 9000h are
// rejected.
TEST(Duration, TheFormsPeopleTypeAndNothingElse)
{
    struct Case {
        const char* text;
        long long seconds; // -1: not a duration
    } cases[] = {
        {"90", 90},        {"90s", 90},        {"30m", 1800},      {"1h30m", 5400},   {"2h", 7200},
        {"1h30m15s", 5415}, {"1h15s", 3615},   {"0", 0},           {"0s", 0},         {"007m", 420},
        {"", -1},          {"s", -1},          {"m30", -1},        {"-5", -1},        {"+5", -1},
        {" 5", -1},        {"5 ", -1},         {"1.5h", -1},       {"30x", -1},       {"1h30", -1},
        {"30m1h", -1},     {"1m1m", -1},       {"1h2h", -1},       {"0x10", -1},      {"99999999999999999999", -1},
        {"9000h", -1},     {"1H", -1},         {"5\n", -1},
    };
    for (const Case& c : cases) {
        const auto d = parseDuration(c.text);
        if (c.seconds < 0)
            EXPECT_FALSE(d.has_value()) << '"' << c.text << '"';
        else
            EXPECT_EQ(d, std::optional<milliseconds>(seconds(c.seconds))) << '"' << c.text << '"';
    }
}

TEST(Duration, OptionErrorsAreOneLineNamingTheOption)
{
    std::string error;
    // Bounds are 0 to 600 s. "4s" gives 4000 ms; "11m" is 660 s, which is over the maximum.
    EXPECT_EQ(durationOption("--fade", "4s", seconds(0), seconds(600), &error), milliseconds(4000));
    EXPECT_FALSE(durationOption("--fade", "11m", seconds(0), seconds(600), &error));
    EXPECT_EQ(error, "--fade: 11m is longer than 600 s");
    // The lower bound is inclusive at 1 s, so 0 is rejected.
    EXPECT_FALSE(durationOption("--sleep-timer", "0", seconds(1), hours(24), &error));
    EXPECT_EQ(error, "--sleep-timer: 0 is shorter than 1 s");
    // The newline in the input must not reach the message, which keeps the error on one line.
    EXPECT_FALSE(durationOption("--sleep-timer", "a\nb", seconds(1), hours(24), &error));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("--sleep-timer"), std::string::npos);
}

TEST(WindowOptions, SleepTimerAndFadeForTheWindow)
{
    // argv starts with the program name, as main receives it. A true result from parse is treated
    // as failure and gives an empty optional.
    auto read = [](std::vector<std::string> args) {
        args.insert(args.begin(), "noisebed");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        app::CommandParser parser("noisebed", "usage\n", "help\n");
        app::WindowOptions::declare(parser);
        if (parser.parse(static_cast<int>(argv.size()), argv.data()))
            return std::optional<app::WindowOptions>();
        return app::WindowOptions::read(parser);
    };
    // Both the "--option value" and "--option=value" forms work. 1h30m is 90 minutes, and a bare
    // 90 is 90 seconds.
    const auto o = read({"--sleep-timer", "1h30m", "--fade=90"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->sleepTimer, std::optional<milliseconds>(minutes(90)));
    EXPECT_EQ(o->fade, std::optional<milliseconds>(seconds(90)));
    const auto none = read({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->sleepTimer || none->fade);
    EXPECT_FALSE(read({"--sleep-timer=soon"}));
    // A zero sleep timer and a 601 s fade fall outside the bounds and are rejected.
    EXPECT_FALSE(read({"--sleep-timer", "0"}));
    EXPECT_FALSE(read({"--fade", "601"}));
}

} // namespace
