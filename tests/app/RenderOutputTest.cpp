// SPDX-License-Identifier: MIT
// What a render's output path already is decides what happens to it: the table
// of cases, the permissions a replaced file keeps, and a render cut off by a
// signal leaving nothing behind, with an unnamed temporary file and without.
#include "app/RenderOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using app::RenderOutput;

namespace {

class RenderOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-output-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    void TearDown() override
    {
        // Gives the owner full access to the folder again, so remove_all can delete its entries
        // whatever permissions a test left on it.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    static std::string contents(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        // Reads the whole file as raw bytes; a path that cannot be opened gives an empty string,
        // because the failed stream ends the iterator at once.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Writes text through the output and commits; the error when anything fails.
    static std::string writeThrough(const fs::path& path, const std::string& text,
                                    RenderOutput::Temporary temporary = RenderOutput::Temporary::Unnamed)
    {
        std::string error;
        auto out = RenderOutput::open(path.string(), &error, temporary);
        if (!out)
            return error;
        // A write shorter than the text counts as a failure, reported as "short write" rather than
        // as an error from the output.
        if (::write(out->fd(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "short write";
        if (!out->commit(&error))
            return error;
        // An empty string means the text was written and committed; callers compare against "".
        return {};
    }

    // Names in the folder other than those given: what a render left behind.
    std::vector<std::string> leftovers(std::initializer_list<std::string> expected) const
    {
        // Only top-level names are checked, and an expected name that is absent is not reported.
        // For example, a folder holding private.wav, fresh.wav and one temporary name gives just
        // that temporary name.
        std::vector<std::string> extra;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                extra.push_back(name);
        }
        return extra;
    }

    fs::path dir;
};

TEST_F(RenderOutputTest, WhatIsAlreadyThereDecides)
{
    const bool root = ::geteuid() == 0;
    // 246 letters plus ".wav" makes the 250 characters.
    const std::string longName = std::string(246, 'n') + ".wav"; // 250 characters
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> make; // returns the path to give
        const char* refusedWith;                       // nullptr: written
        fs::path writtenAt;                            // relative to dir; empty: the path given
    } cases[] = {
        {"nothing", [](const fs::path& d) { return d / "new.wav"; }, nullptr, {}},
        {"a regular file",
         [](const fs::path& d) {
             // The temporary ofstream closes at the end of the statement, so "old" is on disk
             // before the path is handed over.
             std::ofstream(d / "old.wav") << "old";
             return d / "old.wav";
         },
         nullptr, {}},
        {"a name of 250 characters", [&](const fs::path& d) { return d / longName; }, nullptr, {}},
        {"a symlink to a file",
         [](const fs::path& d) {
             std::ofstream(d / "target.wav") << "old";
             // The relative target resolves against the link's own folder, so the data is expected
             // at dir/target.wav, matching writtenAt.
             fs::create_symlink("target.wav", d / "link.wav");
             return d / "link.wav";
         },
         nullptr, "target.wav"},
        {"a dangling symlink",
         [](const fs::path& d) {
             // The link points at a name that does not exist yet; success means made.wav is
             // created through it.
             fs::create_symlink("made.wav", d / "dangling.wav");
             return d / "dangling.wav";
         },
         nullptr, "made.wav"},
        {"a FIFO",
         [](const fs::path& d) {
             ::mkfifo((d / "fifo").c_str(), 0644);
             return d / "fifo";
         },
         "is a FIFO", {}},
        {"a folder",
         [](const fs::path& d) {
             fs::create_directory(d / "folder.wav");
             return d / "folder.wav";
         },
         "is a folder", {}},
        {"a socket",
         [](const fs::path& d) {
             // Binding creates a socket node in the folder, and closing the descriptor leaves that
             // node on disk for the output to find.
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             const std::string p = (d / "sock").string();
             // snprintf cuts the path to sun_path's fixed size rather than overflowing it.
             std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
             ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
             ::close(s);
             return d / "sock";
         },
         "is a socket", {}},
        {"a device", [](const fs::path&) { return fs::path("/dev/null"); }, "is a device", {}},
        {"a symlink to a device",
         [](const fs::path& d) {
             // The expected error names the link's target, /dev/null, not only the link.
             fs::create_symlink("/dev/null", d / "null.wav");
             return d / "null.wav";
         },
         "leads to /dev/null", {}},
        {"a missing folder", [](const fs::path& d) { return d / "missing" / "out.wav"; }, "does not exist", {}},
        {"a read-only file",
         [](const fs::path& d) {
             std::ofstream(d / "ro.wav") << "old";
             // Owner read only, so a non-root writer cannot open it; root passes the permission
             // check, hence the nullptr below.
             fs::permissions(d / "ro.wav", fs::perms::owner_read);
             return d / "ro.wav";
         },
         // Root may write any file, as with every other program.
         root ? nullptr : "is read-only", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so before and leftovers see only what make
        // created.
        fs::remove_all(dir);
        fs::create_directory(dir);
        const fs::path given = c.make(dir);
        // symlink_status does not follow links, so before is symlink for the link cases and stays
        // known for a dangling one; not_found only when nothing is there.
        const auto before = fs::exists(fs::symlink_status(given)) ? fs::symlink_status(given).type()
                                                                   : fs::file_type::not_found;
        const std::string error = writeThrough(given, "new data");
        if (c.refusedWith) {
            EXPECT_NE(error.find(c.refusedWith), std::string::npos) << error;
            // The error must also name the path given and fit on one line.
            EXPECT_NE(error.find(given.string()), std::string::npos) << "names the output: " << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            // When nothing existed there is no earlier type to compare.
            if (before != fs::file_type::not_found) {
                EXPECT_EQ(fs::symlink_status(given).type(), before) << "left as it was";
            }
            // Skipped for paths outside dir, such as /dev/null and dir/missing/out.wav.
            if (given.parent_path() == dir) {
                EXPECT_EQ(leftovers({given.filename().string()}), std::vector<std::string>{});
            }
        } else {
            EXPECT_EQ(error, "");
            // Links are written through to writtenAt; every other case writes at the path given.
            const fs::path written = c.writtenAt.empty() ? given : dir / c.writtenAt;
            EXPECT_EQ(contents(written), "new data");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written)));
            // The "nothing" case must become a regular file; every other case keeps its type, so a
            // link is not replaced by a file.
            EXPECT_EQ(fs::symlink_status(given).type(), before == fs::file_type::not_found
                          ? fs::file_type::regular : before) << "a symlink stays a symlink";
            // Both names are allowed because a link and its target are two entries; for other
            // cases they are the same name.
            EXPECT_EQ(leftovers({given.filename().string(), written.filename().string()}),
                      std::vector<std::string>{});
        }
    }
}

TEST_F(RenderOutputTest, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask)
{
    for (const auto temporary : {RenderOutput::Temporary::Unnamed, RenderOutput::Temporary::Named}) {
        const fs::path old = dir / "private.wav";
        std::ofstream(old) << "old";
        ::chmod(old.c_str(), 0600);
        ASSERT_EQ(writeThrough(old, "new", temporary), "");
        struct stat st {};
        ASSERT_EQ(::stat(old.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        // Under umask 027, 0666 becomes 0640, the mode expected below.
        const mode_t mask = ::umask(027);
        const fs::path fresh = dir / "fresh.wav";
        // The loop runs twice, so the second pass must create fresh.wav anew rather than replace
        // the first pass's file.
        fs::remove(fresh);
        const std::string error = writeThrough(fresh, "new", temporary);
        ::umask(mask);
        ASSERT_EQ(error, "");
        ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(leftovers({"private.wav", "fresh.wav"}), std::vector<std::string>{});
    }
}

TEST_F(RenderOutputTest, AnOutputNotCommittedLeavesNothing)
{
    for (const auto temporary : {RenderOutput::Temporary::Unnamed, RenderOutput::Temporary::Named}) {
        std::string error;
        auto out = RenderOutput::open((dir / "never.wav").string(), &error, temporary);
        ASSERT_TRUE(out) << error;
        ASSERT_EQ(::write(out->fd(), "x", 1), 1);
        EXPECT_EQ(out->usesNamedTemporary(), temporary == RenderOutput::Temporary::Named);
        // Destroying the output without commit must remove everything: neither never.wav nor a
        // temporary may remain.
        out.reset();
        EXPECT_EQ(leftovers({}), std::vector<std::string>{});
    }
}

TEST_F(RenderOutputTest, ASignalMidWayLeavesNothingEvenWithANamedTemporaryFile)
{
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    for (const auto temporary : {RenderOutput::Temporary::Unnamed, RenderOutput::Temporary::Named}) {
        for (int sig : signals) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (temporary == RenderOutput::Temporary::Named ? ", named" : ""));
            int ready[2];
            // The child writes one byte here once its output holds data, so the signal always
            // comes mid-write.
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // _exit skips destructors; the parent expects death by signal, so exit codes 3 and 4
            // both show up as failures.
            if (child == 0) {
                std::string error;
                auto out = RenderOutput::open((dir / "cut.wav").string(), &error, temporary);
                if (!out || ::write(out->fd(), "partial", 7) != 7)
                    ::_exit(3);
                ::write(ready[1], "r", 1);
                ::pause(); // the parent's signal ends it here
                ::_exit(4);
            }
            ::close(ready[1]);
            char c = 0;
            // The parent has closed its own write end, so a child that exits early gives end of
            // file here instead of a hang.
            ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the child opened its output";
            ::close(ready[0]);
            if (temporary == RenderOutput::Temporary::Named) {
                // A named temporary is one visible entry while open; an unnamed one shows none,
                // which the final check covers.
                EXPECT_EQ(leftovers({}).size(), 1u) << "the named temporary file exists meanwhile";
            }
            ::kill(child, sig);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // The output's cleanup must let the process still die by that same signal rather than
            // exit normally.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ended by the signal, as before";
            // After the signal the folder is empty, including the named temporary seen a moment
            // earlier.
            EXPECT_EQ(leftovers({}), std::vector<std::string>{});
        }
    }
}

} // namespace
