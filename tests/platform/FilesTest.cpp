// SPDX-License-Identifier: MIT
// The file, resource, clock and URL services on a temporary folder.
#include "platform/Url.h"
#include "platform/qt/QtAudioSession.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtFileManager.h"
#include "platform/qt/QtResources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::qt;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Records the variable's current value before touching it, so the destructor can restore it; a
    // nullopt value unsets the variable for the test instead of setting it to an empty string.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        // The text getenv returns is copied into old_ because a later setenv for the same name may
        // overwrite or free it.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A variable that was unset before the test is unset again here, not left behind as an empty
    // string.
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; every caller here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// Creates any missing parent folders, then writes the single byte "x", so the file exists with a
// nonzero size; an existing file is truncated and rewritten.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream(path.toStdString()) << "x";
}

// HOME stays fixed while each case sets or clears XDG_DATA_HOME; a new QtFileManager is built for
// every case while that case's value is in force.
TEST(QtFileManager, DocumentsFolderFollowsXdgDataHomeAndIsMadeOnFirstUse)
{
    QTemporaryDir tmp;
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    const std::string root = tmp.path().toStdString();
    // A trailing slash on XDG_DATA_HOME must give the same path as none, with no doubled slash:
    // "/data/" still yields ".../data/noisebed/Documents".
    const Case cases[] = {
        { root + "/data", root + "/data/noisebed/Documents" },
        { root + "/data/", root + "/data/noisebed/Documents" },
        // Unset, or relative (which the XDG rules say to ignore): the home default.
        { std::nullopt, root + "/home/.local/share/noisebed/Documents" },
        { std::string("relative/data"), root + "/home/.local/share/noisebed/Documents" },
    };
    ScopedEnv home("HOME", root + "/home");
    for (const Case& c : cases) {
        // Declared inside the loop, so it restores the previous value at the end of each iteration
        // before the next case sets its own.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        QtFileManager files;
        EXPECT_EQ(files.documentsDirectory(), c.expected);
        // The call must also create the folder on disk, not just return its name.
        EXPECT_TRUE(QFileInfo(QString::fromStdString(c.expected)).isDir());
    }
}

TEST(QtFileManager, ListsChecksAndRemoves)
{
    QTemporaryDir tmp;
    // With XDG_DATA_HOME pointed at the temporary folder, the documents folder and everything made
    // below are removed with it.
    ScopedEnv xdg("XDG_DATA_HOME", tmp.path().toStdString());
    QtFileManager files;
    const std::string docs = files.documentsDirectory();
    const QString qdocs = QString::fromStdString(docs);
    for (const char* name : { "record_2015_03_07_14_05_09.wav", "a b.wav", "record_2014_01_01_00_00_00.wav" })
        touch(qdocs + "/" + name);
    QDir().mkpath(qdocs + "/folder");
    touch(qdocs + "/folder/inner.wav");

    std::vector<std::string> names;
    platform::Error error;
    ASSERT_TRUE(files.contentsOfDirectoryAtPath(docs, &names, &error));
    // The expected order is sorted by name, not by creation: the 2014 take comes before the 2015
    // one even though it was made later. The subfolder is listed as an entry, but its inner.wav is
    // not, so the listing does not descend.
    EXPECT_EQ(names, (std::vector<std::string> { "a b.wav", "folder", "record_2014_01_01_00_00_00.wav",
                                                 "record_2015_03_07_14_05_09.wav" }));

    EXPECT_FALSE(files.contentsOfDirectoryAtPath(docs + "/nowhere", &names, &error));
    EXPECT_NE(error.localizedDescription.find("nowhere"), std::string::npos) << error.localizedDescription;

    const std::string file = docs + "/a b.wav";
    const std::string missing = docs + "/missing.wav";
    EXPECT_TRUE(files.fileExistsAtPath(file));
    EXPECT_TRUE(files.fileExistsAtPath(docs));
    EXPECT_FALSE(files.fileExistsAtPath(missing));
    // An empty path counts as absent rather than naming the current folder.
    EXPECT_FALSE(files.fileExistsAtPath(""));
    EXPECT_TRUE(files.isDeletableFileAtPath(file));
    EXPECT_FALSE(files.isDeletableFileAtPath(missing));

    ASSERT_TRUE(files.removeItemAtPath(file, &error)) << error.localizedDescription;
    EXPECT_FALSE(files.fileExistsAtPath(file));
    // One entry is unlinked, never a tree: a folder that took a take's name is left whole.
    error = {};
    EXPECT_FALSE(files.removeItemAtPath(docs + "/folder", &error));
    EXPECT_NE(error.localizedDescription.find("folder"), std::string::npos) << error.localizedDescription;
    EXPECT_TRUE(files.fileExistsAtPath(docs + "/folder/inner.wav"));
    // A link goes, what it points to stays.
    ASSERT_EQ(::symlink((docs + "/folder/inner.wav").c_str(), (docs + "/link.wav").c_str()), 0);
    ASSERT_TRUE(files.removeItemAtPath(docs + "/link.wav", &error)) << error.localizedDescription;
    EXPECT_EQ(files.kindOfItemAtPath(docs + "/link.wav"), platform::EntryKind::None);
    EXPECT_TRUE(files.fileExistsAtPath(docs + "/folder/inner.wav"));

    error = {};
    EXPECT_FALSE(files.removeItemAtPath(missing, &error));
    EXPECT_NE(error.localizedDescription.find("missing.wav"), std::string::npos) << error.localizedDescription;

    // Root ignores folder permissions, so this case can only be checked for other users.
    if (geteuid() != 0) {
        // A file in a folder the user may not write to cannot be deleted, whatever the file's own mode.
        const std::string locked = tmp.path().toStdString() + "/locked";
        touch(QString::fromStdString(locked + "/kept.wav"));
        // Mode 0555 takes write permission off the folder; 0755 is put back afterwards so
        // QTemporaryDir can still delete the tree.
        chmod(locked.c_str(), 0555);
        EXPECT_FALSE(files.isDeletableFileAtPath(locked + "/kept.wav"));
        chmod(locked.c_str(), 0755);
    }
}

TEST(QtResources, ListsSamplesSortedAndFindsNamedResources)
{
    QTemporaryDir tmp;
    const QString res = tmp.path() + "/share/noisebed";
    // Each decoy must be skipped: "b.WAV" differs in case, "notes.txt" has another extension,
    // "wav" has no dot, folder.wav is a folder, and the top-level a.wav is outside "samples". Only
    // a.wav and c.wav remain, in sorted order.
    for (const char* f : { "samples/c.wav", "samples/a.wav", "samples/b.WAV", "samples/notes.txt", "samples/wav",
                           "led_on.png", "layouts/HXViewController.ui", "a.wav" })
        touch(res + "/" + f);
    QDir().mkpath(res + "/samples/folder.wav");

    ScopedEnv env("NOISEBED_RESOURCES", res.toStdString());
    QtResources resources;
    const std::string r = res.toStdString();
    EXPECT_EQ(resources.pathsForResourcesOfType(".wav", "samples"),
              (std::vector<std::string> { r + "/samples/a.wav", r + "/samples/c.wav" }));
    // The type matches the same two files whether or not it starts with a dot.
    EXPECT_EQ(resources.pathsForResourcesOfType("wav", "samples").size(), 2u);
    EXPECT_TRUE(resources.pathsForResourcesOfType(".wav", "nothing").empty());

    EXPECT_EQ(resources.pathForResource("led_on.png"), r + "/led_on.png");
    // Subfolders are searched as well, so a name can be found under "layouts".
    EXPECT_EQ(resources.pathForResource("HXViewController.ui"), r + "/layouts/HXViewController.ui");
    EXPECT_EQ(resources.pathForResource("led_off.png"), "");
    // Refused even though res/../noisebed/led_on.png exists on disk: a name that climbs out with
    // ".." gives the empty string.
    EXPECT_EQ(resources.pathForResource("../noisebed/led_on.png"), "");
}

TEST(QtResources, DefaultsToShareBesideTheExecutablesFolder)
{
    ScopedEnv env("NOISEBED_RESOURCES", std::nullopt);
    // cleanPath folds away the "..", so an application folder of /opt/app/bin gives
    // /opt/app/share/noisebed.
    const QString expected = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/noisebed");
    EXPECT_EQ(QtResources::resourcesDirectory(), expected.toStdString());
}

TEST(QtClock, FormatsLocalTimeWithAsciiDigitsWhateverTheLocale)
{
    // The default is restored before any ASSERT, because a failing ASSERT returns early and would
    // leave the Arabic locale set for later tests.
    const QLocale previous;
    // A locale with its own digits must not leak into file names.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    QtClock clock;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const std::string stamp = clock.stringFromNow("yyyy_MM_dd_HH_mm_ss");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QLocale::setDefault(previous);

    ASSERT_TRUE(QRegularExpression("^\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}$")
                    .match(QString::fromStdString(stamp))
                    .hasMatch())
        << stamp;
    for (char ch : stamp)
        EXPECT_TRUE((ch >= '0' && ch <= '9') || ch == '_') << stamp;
    const QDateTime parsed = QDateTime::fromString(QString::fromStdString(stamp), "yyyy_MM_dd_HH_mm_ss");
    ASSERT_TRUE(parsed.isValid());
    // The stamp holds whole seconds, so the lower bound drops before's milliseconds: with before
    // at 14:05:08.750 the bound is 14:05:08.000, and a stamp of 14:05:09 parses at or after it.
    EXPECT_GE(parsed, before.addMSecs(-before.time().msec()));
    EXPECT_LE(parsed, after);
}

TEST(QtAudioSession, RemembersCategoryAndActivation)
{
    QtAudioSession session;
    EXPECT_TRUE(session.setCategory(platform::AudioSessionCategory::PlayAndRecord));
    EXPECT_TRUE(session.setActive(true));
    EXPECT_EQ(session.category(), platform::AudioSessionCategory::PlayAndRecord);
    EXPECT_TRUE(session.isActive());
    // The category is changed while the session is active, and the new value is what category()
    // then reports.
    session.setCategory(platform::AudioSessionCategory::Playback);
    EXPECT_EQ(session.category(), platform::AudioSessionCategory::Playback);
}

TEST(Url, FilePathsSurviveTheEscapesBothWays)
{
    // The paths cover a space and a literal '%', multibyte UTF-8 and the URL delimiters '#', '?'
    // and '[', each of which must come back unchanged.
    const std::string paths[] = {
        "/home/user/.local/share/noisebed/Documents/record_2015_03_07_14_05_09.wav",
        "/tmp/with space/and%percent.wav",
        "/tmp/h\xC3\xA9llo/\xE6\x97\xA5\xE6\x9C\xAC.wav",
        "/tmp/odd#hash?query[1].wav",
    };
    for (const std::string& p : paths) {
        const platform::Url url = platform::Url::fileURLWithPath(p);
        EXPECT_EQ(url.path(), p);
        // rfind with a start position of 0 is a prefix test.
        EXPECT_EQ(url.absoluteString().rfind("file://", 0), 0u);
        // Every byte of the text form must be printable ASCII other than space, '#' and '?', so
        // the UTF-8 bytes and those characters must appear percent-escaped.
        for (unsigned char ch : url.absoluteString())
            EXPECT_TRUE(ch > 0x20 && ch < 0x7f && ch != '#' && ch != '?' && ch != ' ') << url.absoluteString();
        // The text form the browser gets back parses to the same URL.
        const platform::Url again = platform::Url::URLWithString(url.absoluteString());
        EXPECT_FALSE(again.isEmpty());
        EXPECT_EQ(again.path(), p);
        EXPECT_EQ(platform::Url::removingPercentEscapes(platform::Url::addingPercentEscapes(p)), p);
    }
    // Text holding a raw space is rejected, and the result is an empty Url.
    EXPECT_TRUE(platform::Url::URLWithString("file:///with space.wav").isEmpty());
}

} // namespace
