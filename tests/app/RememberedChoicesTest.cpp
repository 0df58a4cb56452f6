// SPDX-License-Identifier: MIT
// The remembered choices' file: a round trip, and every way a file can be
// wrong giving the defaults with one log line.
#include "app/RememberedChoices.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class RememberedChoicesTest : public ::testing::Test {
protected:
    RememberedChoicesTest()
    {
        char dir[] = "/tmp/noisebed-choices.XXXXXX";
        root = ::mkdtemp(dir);
        path = (root / "noisebed" / "noisebed.conf").string();
    }
    ~RememberedChoicesTest() override { fs::remove_all(root); }
    void write(const std::string& content)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path root;
    std::string path;
};

TEST_F(RememberedChoicesTest, WhatIsSavedComesBackAndTheFolderIsMade)
{
    RememberedChoices c;
    c.balance = -0.35f;
    c.sleepTimer = std::chrono::minutes(45);
    c.fade = std::chrono::seconds(600);
    ASSERT_TRUE(c.save(path));
    fakes::LogCapture log;
    EXPECT_EQ(RememberedChoices::load(path), c);
    EXPECT_TRUE(log.lines.empty());
    // Written whole, with no temporary file left beside it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    c.balance = 1.0f;
    ASSERT_TRUE(c.save(path));
    EXPECT_EQ(RememberedChoices::load(path), c);
}

TEST_F(RememberedChoicesTest, AMissingUnreadableOrDamagedFileGivesTheDefaultsAndOneLine)
{
    const std::string cases[] = {
        "balance=0.5\nsleep-timer-seconds=900\nfade-seconds=oops\n",
        "balance=2\n",
        "balance=nan\n",
        "sleep-timer-seconds=-1\n",
        "sleep-timer-seconds=999999999\n",
        "fade-seconds=601\n",
        "colour=pink\n",
        "balance 0.5\n",
        std::string("balance=0.5\0garbage", 19),
        std::string(10000, 'x'),
    };
    for (const std::string& content : cases) {
        write(content);
        fakes::LogCapture log;
        EXPECT_EQ(RememberedChoices::load(path), RememberedChoices()) << content.substr(0, 40);
        EXPECT_EQ(log.lines.size(), 1u) << content.substr(0, 40);
    }
    fs::remove(path);
    {
        fakes::LogCapture log;
        EXPECT_EQ(RememberedChoices::load(path), RememberedChoices());
        EXPECT_EQ(log.lines.size(), 1u);
    }
    fs::create_directories(path); // a folder where the file should be
    {
        fakes::LogCapture log;
        EXPECT_EQ(RememberedChoices::load(path), RememberedChoices());
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

TEST_F(RememberedChoicesTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    RememberedChoices old;
    old.balance = 0.25f;
    ASSERT_TRUE(old.save(path));
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ::chmod(fs::path(path).parent_path().c_str(), 0500);
    RememberedChoices next;
    next.balance = -0.5f;
    fakes::LogCapture log;
    EXPECT_FALSE(next.save(path));
    EXPECT_EQ(log.lines.size(), 1u);
    ::chmod(fs::path(path).parent_path().c_str(), 0700);
    EXPECT_EQ(RememberedChoices::load(path), old);
}

TEST(RememberedChoicesPath, FromXdgConfigHomeThenHome)
{
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string config = savedConfig ? savedConfig : "";
    const std::string home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(RememberedChoices::defaultPath(), "/x/config/noisebed/noisebed.conf");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the desktop's rules say
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(RememberedChoices::defaultPath(), "/home/u/.config/noisebed/noisebed.conf");
    ::unsetenv("HOME");
    EXPECT_EQ(RememberedChoices::defaultPath(), "");
    savedConfig ? ::setenv("XDG_CONFIG_HOME", config.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace
