// SPDX-License-Identifier: MIT
// The remembered choices' file: a round trip, every way a file can be wrong
// giving the defaults with one log line, a save that a reader never sees half
// done and that keeps the file's mode; and the writer that saves off the
// caller's thread, the newest choices only; the keeper that has each choice
// written as it is made.
#include "app/ChoicesKeeper.h"
#include "app/RememberedChoices.h"
#include "app/RememberedChoicesWriter.h"
#include "media/HXMM.h"

#include "FakePlatform.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary root. The conf path sits in a noisebed folder under it that
// does not exist yet, so the first save must create that folder.
class RememberedChoicesTest : public ::testing::Test {
protected:
    RememberedChoicesTest()
    {
        // mkdtemp fills in the XXXXXX in place, so the template has to be a writable array.
        char dir[] = "/tmp/noisebed-choices.XXXXXX";
        root = ::mkdtemp(dir);
        path = (root / "noisebed" / "noisebed.conf").string();
    }
    // The destructor removes the root and everything saved under it.
    ~RememberedChoicesTest() override { fs::remove_all(root); }
    void write(const std::string& content)
    {
        fs::create_directories(fs::path(path).parent_path());
        // Binary mode writes the content byte for byte, embedded NUL included.
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path root;
    std::string path;
};

TEST_F(RememberedChoicesTest, WhatIsSavedComesBackAndTheFolderIsMade)
{
    RememberedChoices c;
    // Every field is set off its default, so the round trip covers each one.
    c.balance = -0.35f;
    c.sleepTimer = std::chrono::minutes(45);
    c.fade = std::chrono::seconds(600);
    ASSERT_TRUE(c.save(path));
    // The capture is created after the save, so only the load's log lines are caught, and a clean
    // load must write none.
    fakes::LogCapture log;
    EXPECT_EQ(RememberedChoices::load(path), c);
    EXPECT_TRUE(log.lines.empty());
    // Written whole, with no temporary file left beside it.
    int entries = 0;
    // The folder is iterated and its entries counted: one entry means only the conf file is there.
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // A second save over an existing file must come back as well.
    c.balance = 1.0f;
    ASSERT_TRUE(c.save(path));
    EXPECT_EQ(RememberedChoices::load(path), c);
}

TEST_F(RememberedChoicesTest, AMissingUnreadableOrDamagedFileGivesTheDefaultsAndOneLine)
{
    // Each file is wrong in one way, and the whole file gives way to the defaults even where other
    // lines are good. The cases are a non-number fade, a balance out of range or NaN, a negative
    // or huge timer, and a fade of 601 s, though 600 s round-trips in the first test. They also
    // include an unknown key, a line without '=', a NUL inside and 10000 bytes with no line end.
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
        // Exactly one log line is expected per bad file, not one per bad field.
        EXPECT_EQ(log.lines.size(), 1u) << content.substr(0, 40);
    }
    // Then come a missing file and a folder in the file's place, and each must give the defaults
    // with one line too.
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

TEST_F(RememberedChoicesTest, AReaderSeesTheOldChoicesOrTheNewNeverHalfAFile)
{
    RememberedChoices a;
    a.balance = -0.75f;
    a.sleepTimer = std::chrono::minutes(30);
    RememberedChoices b;
    b.balance = 0.5f;
    b.fade = std::chrono::seconds(5);
    ASSERT_TRUE(a.save(path));
    // The expected texts show defaults as written. `a` leaves the fade at 60 s and `b` leaves the
    // timer at 0, while 30 minutes is written as 1800 s.
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, reads{0};
    // The reader reads the raw file in a loop and counts any content that matches neither whole
    // set of choices.
    std::thread reader([&] {
        // The loads are checked here, the log lines they would write are not (the sink is the main thread's).
        while (!done) {
            std::ifstream file(path, std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            ++reads;
            if (content.find("balance=-0.75\nsleep-timer-seconds=1800\nfade-seconds=60\n") == std::string::npos &&
                content.find("balance=0.5\nsleep-timer-seconds=0\nfade-seconds=5\n") == std::string::npos)
                ++wrong;
        }
    });
    // There are at least 60 saves, continuing until the reader has done 50 reads, with `b` on even
    // rounds and `a` on odd ones.
    for (int i = 0; i < 60 || reads < 50; ++i)
        ASSERT_TRUE((i % 2 ? a : b).save(path));
    done = true;
    reader.join();
    EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
}

TEST_F(RememberedChoicesTest, TheFileKeepsItsModeAndANewOneIsReadableByAll)
{
    RememberedChoices c;
    ASSERT_TRUE(c.save(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A newly created file gets mode 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file";
    for (mode_t mode : {0600, 0640, 0400, 0664}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // Flipping the balance makes each save change the content, so every mode check follows a
        // real rewrite.
        c.balance = c.balance > 0 ? -0.5f : 0.5f;
        ASSERT_TRUE(c.save(path)) << std::oct << mode;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(RememberedChoices::load(path), c);
    }
}

// A save that waits until the test lets it go, telling which thread it ran on.
class HeldSave {
public:
    RememberedChoicesWriter::Save function()
    {
        // The save records its thread, wakes waitUntilStarted, then blocks until release. It
        // captures this, so the HeldSave must outlive any writer using it.
        return [this](const RememberedChoices& c) {
            std::unique_lock lock(mutex_);
            threads_.push_back(std::this_thread::get_id());
            started_.notify_all();
            go_.wait(lock, [this] { return released_; });
            saved_.push_back(c);
            return true;
        };
    }
    void waitUntilStarted(size_t count)
    {
        std::unique_lock lock(mutex_);
        // This blocks until at least count saves have begun.
        started_.wait(lock, [&] { return threads_.size() >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        // The flag is never reset, so every later save goes straight through.
        released_ = true;
        go_.notify_all();
    }
    std::vector<RememberedChoices> saved()
    {
        std::lock_guard lock(mutex_);
        return saved_;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable started_, go_;
    bool released_ = false;
    std::vector<RememberedChoices> saved_;
    std::vector<std::thread::id> threads_;
};

TEST(RememberedChoicesWriter, SavesOffTheCallersThreadAndOnlyTheNewestChoicesWait)
{
    // The HeldSave is declared before the writer, so it is destroyed after the writer and outlives
    // any save still running.
    HeldSave disk;
    RememberedChoicesWriter writer(disk.function());
    RememberedChoices c;
    c.balance = 0.1f;
    writer.write(c);
    // The first save is held (a disk that takes its time): every write still returns at once.
    disk.waitUntilStarted(1);
    // There are 49 writes while that save is held, and 50/100 = 0.5 is the last.
    for (int i = 2; i <= 50; ++i) {
        c.balance = float(i) / 100;
        writer.write(c);
    }
    disk.release();
    // After release and flush, exactly two saves are expected: the held one and the newest.
    writer.flush();
    const std::vector<RememberedChoices> saved = disk.saved();
    ASSERT_EQ(saved.size(), 2u) << "the one under way and the newest";
    EXPECT_FLOAT_EQ(saved[0].balance, 0.1f);
    EXPECT_FLOAT_EQ(saved[1].balance, 0.5f);
    // No save ran on the test's own thread.
    for (std::thread::id id : disk.threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(RememberedChoicesTest, TheWriterSavesWhatWaitsBeforeItGoes)
{
    RememberedChoices c;
    c.balance = -0.2f;
    c.sleepTimer = std::chrono::minutes(15);
    {
        // There are two writes before the writer is destroyed, and the file must hold the second,
        // with a fade of 20 s. So what waits is saved on the way out.
        RememberedChoicesWriter writer(path);
        c.fade = std::chrono::seconds(10);
        writer.write(c);
        c.fade = std::chrono::seconds(20);
        writer.write(c);
    }
    EXPECT_EQ(RememberedChoices::load(path), c);
    {
        RememberedChoicesWriter unused(path); // no write: no thread, nothing saved
    }
    EXPECT_EQ(RememberedChoices::load(path), c);
}

TEST_F(RememberedChoicesTest, TheKeeperHasEachChoiceWrittenAsItIsMadeAndTheLastAtTheEnd)
{
    using namespace std::chrono_literals;
    RememberedChoices before;
    before.balance = -0.4f;
    before.sleepTimer = 15min;
    before.fade = 30s;
    // The keeper starts from this file: balance -0.4, a 15-minute timer and a 30 s fade.
    ASSERT_TRUE(before.save(path));
    fakes::FakePlatform platform;
    {
        // Constructing the keeper loads the file into the shared manager, as the checks below
        // show.
        ChoicesKeeper keeper(path);
        HXMM* mm = HXMM::get();
        EXPECT_FLOAT_EQ(mm->getVolumesRelation(), -0.4f);
        SleepTimer* timer = mm->sleepTimer();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->length(), 15min);
        EXPECT_EQ(timer->fadeLength(), 30s);

        timer->step(); // a press of TIMER
        // From 15 minutes, one step gives 30 minutes, which must reach the file with no explicit
        // save. waitUntil polls for it within a bound.
        EXPECT_TRUE(waitUntil([&] { return RememberedChoices::load(path).sleepTimer == 30min; }, 5000));
        mm->setVolumesRelation(0.6f);
        keeper.save(); // the slider let go
        EXPECT_TRUE(waitUntil([&] { return RememberedChoices::load(path).balance == 0.6f; }, 5000));
        mm->setVolumesRelation(0.2f); // a move never let go: written when the keeper goes
    }
    // The fade was never changed, so it keeps its 30 s from before.
    RememberedChoices after = before;
    after.balance = 0.2f;
    after.sleepTimer = 30min;
    EXPECT_EQ(RememberedChoices::load(path), after);
    // The keeper used the shared manager, so the manager is reset for the tests that follow.
    HXMM::resetShared();
}

TEST(RememberedChoicesPath, FromXdgConfigHomeThenHome)
{
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied into strings because setenv may invalidate the pointers getenv
    // returned.
    const std::string config = savedConfig ? savedConfig : "";
    const std::string home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(RememberedChoices::defaultPath(), "/x/config/noisebed/noisebed.conf");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the desktop's rules say
    ::setenv("HOME", "/home/u", 1);
    // HOME alone gives ~/.config; the relative XDG value is still set at this point.
    EXPECT_EQ(RememberedChoices::defaultPath(), "/home/u/.config/noisebed/noisebed.conf");
    ::unsetenv("HOME");
    // With no HOME and no absolute XDG_CONFIG_HOME there is no path, given as an empty string.
    EXPECT_EQ(RememberedChoices::defaultPath(), "");
    // The environment is put back as it was, and unset where it was unset.
    savedConfig ? ::setenv("XDG_CONFIG_HOME", config.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace
