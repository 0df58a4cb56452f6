// SPDX-License-Identifier: MIT
// The records browser: the list it builds from the store, its rows, the
// checkmark (also after deletions and for odd names), selection, cancel,
// deletion by each of its three gestures into the Trash and back with Undo,
// the swipe that only reveals, and edit mode.
#include "ScreenFixture.h"

#include "recorder/RecordStore.h"
#include "ui/HXRecordsViewController.h"
#include "ui/TakeStripCache.h"
#include "ui/kit/ColorScheme.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QImage>
#include <QTest>

#include <cmath>
#include <cstdint>

#include <filesystem>

namespace uitest {
namespace {

// Drags row's middle distance points to the left and lets go.
void swipe(ui::TableView* t, int row, int distance)
{
    // Presses at the row's centre, moves 15 px left and then the full distance, and releases
    // there; a negative distance drags to the right.
    const QPoint start = t->rowRect(row).center();
    const QPoint end = start - QPoint(distance, 0);
    QTest::mousePress(t->viewport(), Qt::LeftButton, {}, start);
    for (const QPoint at : {start - QPoint(15, 0), end}) {
        // The moves are built and sent directly so that each one carries the held left button in
        // its buttons state.
        QMouseEvent move(QEvent::MouseMove, at, t->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(t->viewport(), &move);
    }
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, end);
}

// A take as the recorder writes it (16-bit, 2 channels, 8000 Hz): a tone of seconds length.
std::string takeWav(int seconds)
{
    // Two 16-bit channels make 4 bytes per frame, so takeWav(12) has 96000 frames and 384000 bytes
    // of sound.
    const std::uint32_t frames = std::uint32_t(seconds) * 8000, data = frames * 4;
    std::string out;
    // These write little-endian integers, as the WAV format requires.
    auto u32 = [&out](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i))); };
    auto u16 = [&out](std::uint16_t v) { out.push_back(char(v)); out.push_back(char(v >> 8)); };
    out += "RIFF";
    // The RIFF size counts everything after its own 8 bytes: 36 more header bytes plus the sound.
    u32(36 + data);
    out += "WAVEfmt ";
    // fmt chunk: 16 bytes, PCM format 1, 2 channels, 8000 Hz, 32000 bytes per second, 4-byte
    // frames, 16 bits per sample.
    u32(16); u16(1); u16(2); u32(8000); u32(8000 * 4); u16(4); u16(16);
    out += "data";
    u32(data);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A sine of amplitude 12000 advancing 0.3 rad per frame; casting through int16 keeps the
        // two's-complement bits of negative samples, and both channels get the same sample.
        const auto v = std::uint16_t(std::int16_t(std::lround(12000 * std::sin(i * 0.3))));
        u16(v);
        u16(v);
    }
    return out;
}

// How many pixels of rect in image are not the row's own surface.
int inked(const QImage& image, const QRect& rect)
{
    // Compares each pixel in the inclusive rectangle with the colour scheme's surface colour, so a
    // row with nothing drawn counts 0.
    const QColor surface = ui::ColorScheme::shared()->colors().surface;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += image.pixelColor(x, y) != surface;
    return n;
}

// Writes down what the browser tells its delegate.
class Listener : public HXRecordsViewControllerDelegate {
public:
    void recordsControllerOnRecordSelected(const std::string& f) override { events.push_back("selected:" + f); }
    void recordsControllerOnDelete(const std::string& f) override { events.push_back("delete:" + f); }
    void recordsControllerEnded() override { events.push_back("ended"); }
    std::vector<std::string> events;
};

const char* const kOld = "record_2015_03_07_09_00_00.wav";
const char* const kMid = "record_2015_03_07_14_05_09.wav";
const char* const kNew = "record_2015_03_08_22_41_17.wav";

class RecordsScreenTest : public ScreenTest {
protected:
    // Touches kMid first, so the list's order cannot come from the order the files were made; the
    // fixture's notes.txt never becomes a row in the tests' expected lists.
    RecordsScreenTest()
    {
        for (const char* name : {kMid, kOld, kNew, "notes.txt"})
            fake.files.touch(name);
    }
    // A browser presented over a root screen, as the main screen presents it.
    HXRecordsViewController* open(const std::string& selected)
    {
        load();
        auto records = std::make_unique<HXRecordsViewController>("HXRecordsViewController", selected);
        records->setDelegate(&listener);
        HXRecordsViewController* raw = records.get();
        screen->presentViewController(std::move(records), false);
        return raw;
    }
    std::vector<QString> texts(ui::TableView* t)
    {
        std::vector<QString> out;
        for (int r = 0; r < t->rowCount(); ++r)
            out.push_back(t->rowText(r));
        return out;
    }
    std::vector<int> checked(ui::TableView* t)
    {
        std::vector<int> rows;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->rowAccessory(r) == ui::TableViewCellAccessoryType::Checkmark)
                rows.push_back(r);
        return rows;
    }
    Listener listener;
};

TEST_F(RecordsScreenTest, ListsRecordingsNewestFirstByTimeAndDateWithTheSelectedOneChecked)
{
    // A name of six numbers without the record prefix is still listed, its numbers shown as a time
    // and then a date, and the expected order places it first.
    fake.files.touch("take_1_2_3_4_5_6");
    // The selection is given as a full path and matched by its last part, which puts the checkmark
    // on kMid at row 2.
    HXRecordsViewController* records = open(std::string("/var/x/Documents/") + kMid);
    ui::TableView* table = records->recordsTable();
    const std::vector<QString> expected = {"4:5:6 1/2/3", "22:41:17 2015/03/08", "14:05:09 2015/03/07", "09:00:00 2015/03/07"};
    EXPECT_EQ(texts(table), expected);
    EXPECT_EQ(checked(table), std::vector<int>{2});
    for (int r = 0; r < table->rowCount(); ++r)
        EXPECT_EQ(table->rowHeight(r), 50);
}

TEST_F(RecordsScreenTest, NoCheckmarkWhenTheSelectedNameIsNotListedAndNoRowsForAnEmptyOrUnreadableStore)
{
    EXPECT_TRUE(checked(open("/var/x/Documents/record_1999_01_01_00_00_00.wav")->recordsTable()).empty());
    // A browser that was never presented still builds its table, which is found by object name,
    // and with an empty selection nothing is checked.
    EXPECT_TRUE(checked(HXRecordsViewController("HXRecordsViewController", "").view()->findChild<ui::TableView*>("recordsTable")).empty());
    // When the listing fails, the browser has no records and no selected index.
    fake.files.listingFails = true;
    HXRecordsViewController unreadable("HXRecordsViewController", kMid);
    EXPECT_TRUE(unreadable.records().empty());
    EXPECT_EQ(unreadable.selectedIndex(), -1);
}

TEST_F(RecordsScreenTest, TappingARowSelectsItEndsAndCloses)
{
    HXRecordsViewController* records = open(kMid);
    ui::TableView* table = records->recordsTable();
    // Newest first puts kOld on row 2; the tap reports the selection before the end, and the
    // browser is dismissed.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rowRect(2).center());
    EXPECT_EQ(listener.events, (std::vector<std::string>{std::string("selected:") + kOld, "ended"}));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(RecordsScreenTest, CancelOnlyEndsAndCloses)
{
    HXRecordsViewController* records = open(kMid);
    QTest::mouseClick(records->view()->findChild<QAbstractButton*>("tbCancel"), Qt::LeftButton);
    EXPECT_EQ(listener.events, std::vector<std::string>{"ended"});
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// The three ways a user deletes a row; each must report row k's name and remove only that row.
TEST_F(RecordsScreenTest, EachDeleteGestureDeletesThatRowAndKeepsTheScreenOpen)
{
    struct Gesture {
        const char* name;
        std::function<void(HXRecordsViewController*, int)> perform;
    };
    const Gesture gestures[] = {
        {"edit mode's delete control",
         [](HXRecordsViewController* r, int row) {
             // The Edit button's slot enters edit mode, which gives every row a delete control.
             r->tbDeleteClicked(nullptr);
             const QRect del = r->recordsTable()->deleteControlRect(row);
             ASSERT_FALSE(del.isEmpty());
             QTest::mouseClick(r->recordsTable()->viewport(), Qt::LeftButton, {}, del.center());
         }},
        {"Delete key on the selected row",
         [](HXRecordsViewController* r, int row) {
             r->recordsTable()->setCurrentRow(row);
             QTest::keyClick(r->recordsTable(), Qt::Key_Delete);
         }},
        {"tap on the Delete control a leftward swipe revealed",
         [](HXRecordsViewController* r, int row) {
             ui::TableView* t = r->recordsTable();
             // A drag 20 points past the swipe threshold must leave row 1 revealed before its
             // control is tapped.
             swipe(t, row, ui::TableView::kSwipeDistance + 20);
             ASSERT_EQ(t->revealedRow(), row);
             QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->deleteControlRect(row).center());
         }},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        listener.events.clear();
        // Each gesture gets a fresh screen. The listener only records the delete, so kMid's file
        // stays and every round starts from the same three rows with kMid on row 1.
        HXRecordsViewController* records = open(kMid);
        g.perform(records, 1);
        // Lets queued work from the gesture finish before the events and rows are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(listener.events, std::vector<std::string>{std::string("delete:") + kMid});
        EXPECT_EQ(texts(records->recordsTable()), (std::vector<QString>{"22:41:17 2015/03/08", "09:00:00 2015/03/07"}));
        EXPECT_EQ(screen->presentedViewController(), records);
        screen->dismissViewControllerAnimated(false);
        flushDeletes();
        // Dismisses the browser, processes the deferred deletions and drops the screen, so the
        // next open() loads a new one.
        screen.reset();
    }
}

TEST_F(RecordsScreenTest, TheCheckmarkStaysOnTheSelectedRecordingAfterDeletionsAndGoesWithIt)
{
    HXRecordsViewController* records = open(kMid);
    ui::TableView* table = records->recordsTable();
    ASSERT_EQ(checked(table), std::vector<int>{1});
    // A row above the selected one goes: the mark moves up with its recording.
    records->commitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, ui::IndexPath{0, 0});
    EXPECT_EQ(checked(table), std::vector<int>{0});
    // Reloading configures the rows again, and the mark must still follow the recording rather
    // than the old row number.
    table->reloadData(); // rows configured again mark the same recording
    EXPECT_EQ(checked(table), std::vector<int>{0});
    EXPECT_EQ(table->rowText(0), "14:05:09 2015/03/07");
    // The selected recording itself goes: no row is marked, however the rows are configured.
    records->commitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, ui::IndexPath{0, 0});
    EXPECT_TRUE(checked(table).empty());
    table->reloadData();
    EXPECT_TRUE(checked(table).empty());
    EXPECT_EQ(records->selectedIndex(), -1);
}

TEST_F(RecordsScreenTest, EditTogglesBetweenDoneAndEditKeepingItsFirstLook)
{
    HXRecordsViewController* records = open(kMid);
    ui::BarButtonItem* edit = records->tbDelete();
    // The tint and style sheet from before any toggle are kept so that both trips through edit
    // mode can be compared with them.
    const QColor firstTint = edit->tintColor();
    const QString firstSheet = edit->styleSheet();
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(records->recordsTable()->isEditing());
    EXPECT_EQ(edit->title(), "Done");
    EXPECT_EQ(edit->tintColor(), firstTint);
    EXPECT_FALSE(records->recordsTable()->deleteControlRect(0).isEmpty());
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_FALSE(records->recordsTable()->isEditing());
    EXPECT_EQ(edit->title(), "Edit");
    EXPECT_EQ(edit->tintColor(), firstTint) << "dark key, light title, as at first";
    EXPECT_EQ(edit->styleSheet(), firstSheet);
    EXPECT_TRUE(records->recordsTable()->deleteControlRect(0).isEmpty());
}

TEST_F(RecordsScreenTest, WithoutADelegateSelectionStillClosesAndDeletionStillRemovesTheRow)
{
    HXRecordsViewController* records = open(kMid);
    records->setDelegate(nullptr);
    // With no delegate the row still goes, but the file stays because nobody was asked to delete
    // it.
    records->commitEditingStyle(records->recordsTable(), ui::TableViewCellEditingStyle::Delete, ui::IndexPath{0, 0});
    EXPECT_EQ(records->recordsTable()->rowCount(), 2);
    EXPECT_TRUE(fake.files.has(kNew)) << "nobody was told, so the file stays";
    records->didSelectRowAtIndexPath(records->recordsTable(), ui::IndexPath{0, 0});
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(listener.events.empty());
}

// Deleting from the browser opened by the main screen: the file goes to the Trash, the bar offers Undo, and Undo
// (its button or Ctrl+Z) puts the file back and the row in its place; several deletions come back newest first.
TEST_F(RecordsScreenTest, DeletedTakesGoToTheTrashAndUndoBringsThemBack)
{
    struct Way {
        const char* name;
        std::function<void(HXRecordsViewController*)> undo;
    };
    const Way ways[] = {
        {"Undo button", [](HXRecordsViewController* r) {
             QTest::mouseClick(r->trashBar()->findChild<QAbstractButton*>("buttonUndo"), Qt::LeftButton);
         }},
        {"Ctrl+Z", [](HXRecordsViewController* r) { QTest::keyClick(r->recordsTable(), Qt::Key_Z, Qt::ControlModifier); }},
    };
    // Activating the window lets Ctrl+Z reach the table as a shortcut.
    load();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // Going through the main screen's records button, unlike open(), makes deletions move
        // files to the fake Trash and offer Undo.
        screen->buttonRecordsClicked(nullptr);
        auto* records = dynamic_cast<HXRecordsViewController*>(screen->presentedViewController());
        ASSERT_NE(records, nullptr);
        ui::TableView* table = records->recordsTable();
        const std::vector<QString> before = texts(table);
        EXPECT_TRUE(records->trashBar()->isHidden());

        // Deletes row 1 (kMid) first and then row 0 (kNew), so kNew is the newest deletion.
        table->setCurrentRow(1);
        QTest::keyClick(table, Qt::Key_Delete);
        table->setCurrentRow(0);
        QTest::keyClick(table, Qt::Key_Delete);
        EXPECT_FALSE(fake.files.has(kMid));
        EXPECT_FALSE(fake.files.has(kNew));
        // Trashed files sit in the Trash's files subfolder under their own names.
        EXPECT_TRUE(std::filesystem::exists(fake.trash.folder / "files" / kMid));
        EXPECT_TRUE(std::filesystem::exists(fake.trash.folder / "files" / kNew));
        ASSERT_TRUE(records->trashBar()->isVisible());
        EXPECT_EQ(records->trashBar()->findChild<QLabel*>("labelTrash")->text(), "Moved to Trash");
        EXPECT_EQ(texts(table), std::vector<QString>{"09:00:00 2015/03/07"});

        // The first Undo brings back only the newest deletion, kNew, and the bar stays visible
        // while kMid can still come back.
        w.undo(records);
        EXPECT_TRUE(fake.files.has(kNew)) << "the newest deletion comes back first";
        EXPECT_FALSE(fake.files.has(kMid));
        EXPECT_TRUE(records->trashBar()->isVisible()) << "one more can come back";
        w.undo(records);
        EXPECT_TRUE(fake.files.has(kMid));
        EXPECT_FALSE(std::filesystem::exists(fake.trash.folder / "files" / kMid));
        // After both Undos the rows match the list taken before any deletion.
        EXPECT_EQ(texts(table), before) << "the rows are back in their places";
        EXPECT_TRUE(records->trashBar()->isHidden());
        // Escape closes the browser; the deferred deletions are processed before the next round
        // opens another one.
        QTest::keyClick(table, Qt::Key_Escape);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        flushDeletes();
    }
}

TEST_F(RecordsScreenTest, UndoOfTheCurrentTakeMakesItCurrentAgain)
{
    load();
    // kMid becomes the current take, so deleting row 1 leaves no current take until Undo makes it
    // current again.
    mm()->trySelectingRecord(kMid);
    screen->buttonRecordsClicked(nullptr);
    auto* records = dynamic_cast<HXRecordsViewController*>(screen->presentedViewController());
    ASSERT_NE(records, nullptr);
    records->commitEditingStyle(records->recordsTable(), ui::TableViewCellEditingStyle::Delete, ui::IndexPath{0, 1});
    EXPECT_FALSE(mm()->isAnyRecorded());
    EXPECT_TRUE(checked(records->recordsTable()).empty());
    records->buttonUndoClicked(nullptr);
    EXPECT_TRUE(fake.files.has(kMid));
    EXPECT_TRUE(mm()->isAnyRecorded());
    EXPECT_EQ(checked(records->recordsTable()), std::vector<int>{1});
}

// Where no Trash can take the take, Delete asks first and erases only on Delete; Cancel (its button or Escape)
// keeps the file and its row, and the current take stays current.
TEST_F(RecordsScreenTest, WithoutATrashDeleteAsksBeforeErasingForGood)
{
    // Without a Trash each delete must ask first; the captured log holds the messages checked at
    // the end.
    fake.trash.unavailable = true;
    fakes::LogCapture log;
    load();
    mm()->trySelectingRecord(kMid);
    struct Answer {
        const char* name;
        std::function<void(QMessageBox*)> give;
        bool erases;
    };
    const Answer answers[] = {
        {"Cancel", [](QMessageBox* q) { QTest::mouseClick(q->findChild<QAbstractButton*>("buttonKeep"), Qt::LeftButton); }, false},
        {"Escape", [](QMessageBox* q) { QTest::keyClick(q, Qt::Key_Escape); }, false},
        {"Delete", [](QMessageBox* q) { QTest::mouseClick(q->findChild<QAbstractButton*>("buttonDeleteForGood"), Qt::LeftButton); }, true},
    };
    screen->buttonRecordsClicked(nullptr);
    auto* records = dynamic_cast<HXRecordsViewController*>(screen->presentedViewController());
    ASSERT_NE(records, nullptr);
    ui::TableView* table = records->recordsTable();
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        // The first two answers keep kMid, so row 1 is still kMid when the third answer erases it.
        records->commitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, ui::IndexPath{0, 1});
        QMessageBox* question = records->deleteForGoodQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->isVisible());
        EXPECT_EQ(question->text(), "Delete for good? This drive has no Trash.");
        EXPECT_TRUE(fake.files.has(kMid)) << "nothing is erased before the answer";
        EXPECT_EQ(table->rowCount(), 3);
        a.give(question);
        QCoreApplication::processEvents();
        // Answering in any way closes the question and clears the browser's pointer to it.
        EXPECT_EQ(records->deleteForGoodQuestion(), nullptr);
        EXPECT_EQ(fake.files.has(kMid), !a.erases);
        EXPECT_EQ(table->rowCount(), a.erases ? 2 : 3);
        EXPECT_EQ(mm()->isAnyRecorded(), !a.erases) << "the current take stays current unless it is erased";
        EXPECT_EQ(checked(table), a.erases ? std::vector<int>{} : std::vector<int>{1});
    }
    EXPECT_TRUE(log.contains(std::string(kMid) + " could not go to the Trash"));
    EXPECT_TRUE(log.contains(std::string(kMid) + " deleted for good"));
    // An erase for good leaves nothing to restore, so the Undo bar never appears.
    EXPECT_TRUE(records->trashBar()->isHidden()) << "nothing to undo";
}

// A delete that fails (the folder refuses it, or the erasing does) keeps the row and the file.
TEST_F(RecordsScreenTest, AFailedDeleteKeepsItsRow)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool asks;
    };
    // Case order matters: the second case clears the first one's not-deletable list, so its
    // failure comes only from the removal.
    const Case cases[] = {
        {"not deletable", [this] { fake.files.notDeletable.push_back(RecordStore::fileInDocs(kMid)); }, false},
        {"no Trash and the erasing fails",
         [this] {
             fake.files.notDeletable.clear();
             fake.trash.unavailable = true;
             fake.files.removalFails = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Each case loads a new screen because the previous one was reset at the end of the loop.
        load();
        screen->buttonRecordsClicked(nullptr);
        auto* records = dynamic_cast<HXRecordsViewController*>(screen->presentedViewController());
        ASSERT_NE(records, nullptr);
        ui::TableView* table = records->recordsTable();
        records->commitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, ui::IndexPath{0, 1});
        // Only the case without a Trash shows the question; answering Delete there reaches the
        // failing removal.
        if (c.asks) {
            ASSERT_NE(records->deleteForGoodQuestion(), nullptr);
            QTest::mouseClick(records->deleteForGoodQuestion()->findChild<QAbstractButton*>("buttonDeleteForGood"),
                              Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(records->deleteForGoodQuestion(), nullptr);
        EXPECT_TRUE(fake.files.has(kMid));
        // All three rows remain in their order, so a failed delete removes neither the row nor the
        // file.
        EXPECT_EQ(texts(table), (std::vector<QString>{"22:41:17 2015/03/08", "14:05:09 2015/03/07", "09:00:00 2015/03/07"}));
        EXPECT_TRUE(records->trashBar()->isHidden());
        screen->dismissViewControllerAnimated(false);
        screen.reset();
        flushDeletes();
    }
}

TEST_F(RecordsScreenTest, ASwipeOnlyRevealsTheDeleteControl)
{
    HXRecordsViewController* records = open(kMid);
    ui::TableView* t = records->recordsTable();
    struct Case {
        const char* name;
        std::function<void()> thenDo;
    };
    const Case cases[] = {
        {"a short swipe", [] {}},
        {"a tap elsewhere on the row", [t] { QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->rowRect(1).topLeft() + QPoint(20, 10)); }},
        {"a tap on another row", [t] { QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->rowRect(0).center()); }},
        {"Escape", [t] { QTest::keyClick(t, Qt::Key_Escape); }},
        {"a swipe back", [t] { swipe(t, 1, -60); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The short swipe stops 15 points short of the threshold and must reveal nothing; every
        // other case first reveals row 1 and then hides it in its own way.
        if (std::string(c.name) == "a short swipe") {
            swipe(t, 1, ui::TableView::kSwipeDistance - 15);
        } else {
            swipe(t, 1, ui::TableView::kSwipeDistance + 20);
            ASSERT_EQ(t->revealedRow(), 1);
            EXPECT_FALSE(t->deleteControlRect(1).isEmpty());
            c.thenDo();
        }
        EXPECT_EQ(t->revealedRow(), -1);
        EXPECT_TRUE(listener.events.empty()) << "nothing deleted, nothing selected";
        EXPECT_EQ(t->rowCount(), 3);
        // Every way of hiding the control leaves the browser open, Escape included.
        EXPECT_EQ(screen->presentedViewController(), records) << "Escape first only hid the control";
    }
}

TEST_F(RecordsScreenTest, BackspaceNeverDeletes)
{
    HXRecordsViewController* records = open(kMid);
    records->recordsTable()->setCurrentRow(1);
    // Backspace is tried both outside edit mode and inside it, and it deletes nothing in either.
    QTest::keyClick(records->recordsTable(), Qt::Key_Backspace);
    records->tbDeleteClicked(nullptr);
    QTest::keyClick(records->recordsTable(), Qt::Key_Backspace);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(records->recordsTable()->rowCount(), 3);
}

// Names the selection reaches as the last part of the take's URL: each is checkmarked all the same.
TEST_F(RecordsScreenTest, TheCurrentTakeIsCheckedWhateverItsNameHolds)
{
    // Names with a space, percent signs, a newline and non-ASCII bytes, each reached through the
    // take's URL.
    const std::string names[] = {"record_2015_03_07_14_05_09 copy.wav", "record_2015_03_07_14_05_09%20.wav",
                                 "record_2015_03_07_14_05_09_100%.wav", "record_2015_03_07_14_05_09\nx.wav",
                                 "record_2015_03_07_14_05_09_\xff\xfe.wav", "record_2015_03_07_14_05_09_caf\xc3\xa9.wav"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fake.files.touch(name);
        // The selection is the URL's string, in which such characters may be escaped, so the
        // browser must map it back to the stored file name.
        const std::string selected = HXMM::urlInDocs(name).absoluteString();
        ASSERT_FALSE(selected.empty());
        HXRecordsViewController records("HXRecordsViewController", selected);
        ASSERT_GE(records.selectedIndex(), 0);
        EXPECT_EQ(records.records()[size_t(records.selectedIndex())].filename, name);
        // Removes the file so that the next name is the only odd name in the store.
        std::filesystem::remove(fake.files.docs / name);
    }
}

TEST_F(RecordsScreenTest, OpeningWithNoCurrentTakeLogsNoRefusedName)
{
    load();
    fakes::LogCapture log;
    screen->buttonRecordsClicked(nullptr);
    ASSERT_NE(screen->presentedViewController(), nullptr);
    // With no current take the browser opens without logging a refused name.
    EXPECT_FALSE(log.contains("refused file name"));
}

// Edit mode draws its Delete controls: no widget is made per row, however long the list.
TEST_F(RecordsScreenTest, EditModeMakesNoWidgetPerRow)
{
    for (int i = 0; i < 2000; ++i)
        fake.files.touch("record_2016_01_01_00_" + std::to_string(10 + i / 60) + "_" + std::to_string(10 + i % 60) + ".wav");
    HXRecordsViewController* records = open(kMid);
    // The widget count from before edit mode must be the same in and after it, so the delete
    // controls are drawn rather than made as widgets.
    const auto widgets = records->view()->findChildren<QWidget*>().size();
    records->tbDeleteClicked(nullptr);
    EXPECT_EQ(records->recordsTable()->rowCount(), 2003);
    EXPECT_EQ(records->view()->findChildren<QWidget*>().size(), widgets);
    records->tbDeleteClicked(nullptr);
    EXPECT_EQ(records->view()->findChildren<QWidget*>().size(), widgets);
}

// Each row shows its take's length, and the take's level strip once it is measured; a file that is
// not audio shows its row with an empty strip place and no length.
TEST_F(RecordsScreenTest, RowsShowTheTakesLengthAndItsLevelStripOnceMeasured)
{
    fake.files.touch(kNew, takeWav(12));
    // 75 s is 1:15 and 12 s is 0:12; kOld stays an empty file.
    fake.files.touch(kMid, takeWav(75));
    HXRecordsViewController* records = open(kMid);
    ui::TableView* table = records->recordsTable();
    // Grabbing paints the viewport, and the paint asks for the strips; waiting for the cache's
    // workers and then sending posted events delivers their results to the rows.
    table->viewport()->grab(); // the first paint asks for the strips and the lengths
    TakeStripCache::shared()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(table->rowDetailText(0), "0:12");
    EXPECT_EQ(table->rowDetailText(1), "1:15");
    EXPECT_EQ(table->rowDetailText(2), ""); // kOld: a few bytes, no sound
    const QImage image = table->viewport()->grab().toImage();
    for (int row : {0, 1, 2})
        ASSERT_FALSE(table->decorationRect(row).isEmpty()) << row;
    // More than 20 non-surface pixels show that a strip was drawn; kOld's strip place stays bare
    // at 0.
    EXPECT_GT(inked(image, table->decorationRect(0)), 20);
    EXPECT_GT(inked(image, table->decorationRect(1)), 20);
    EXPECT_EQ(inked(image, table->decorationRect(2)), 0);
    EXPECT_GT(inked(image, table->detailRect(0)), 0);
    // The strip and the length keep clear of the row's text and give way to edit mode's Delete control.
    records->tbDeleteClicked(nullptr);
    // In edit mode the strip and length rectangles become empty, leaving room for the delete
    // control.
    EXPECT_TRUE(table->decorationRect(0).isEmpty());
    EXPECT_TRUE(table->detailRect(0).isEmpty());
}

// A 16-bit WAV header that claims rate and channels, with bytes of sound after it.
std::string claimingHeader(std::uint32_t rate, std::uint16_t channels, std::uint32_t bytes)
{
    // Keeps the 44-byte header of an empty take and overwrites its fields: RIFF size at 4,
    // channels at 22, rate at 24, bytes per second at 28, frame size at 32 and sound size at 40.
    std::string out = takeWav(0).substr(0, 44);
    auto put32 = [&out](size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(v >> (8 * i)); };
    put32(4, 36 + bytes);
    out[22] = char(channels), out[23] = char(channels >> 8);
    put32(24, rate);
    // This product is computed in 32 bits, so the huge claimed rates wrap modulo 2^32 in the
    // header.
    put32(28, rate * channels * 2);
    out[32] = char(channels * 2), out[33] = char((channels * 2) >> 8);
    put32(40, bytes);
    return out + std::string(bytes, '\x40');
}

// Takes whose headers claim what no take is, and a measure that fails as badly as it can: each row stays,
// without strip or length, and the list goes on working (the process would end if a worker let an
// exception out).
TEST_F(RecordsScreenTest, AFileThatCannotBeMeasuredShowsItsRowWithNoStripAndNoLength)
{
    struct Case {
        const char* what;
        std::string bytes;
        TakeStripCache::Measure measure; // the reader's own when empty
    };
    const Case cases[] = {
        {"2,000,000,000 Hz and 1024 channels", claimingHeader(2000000000u, 1024, 4096), {}},
        {"2,000,000,000 Hz and 8 channels", claimingHeader(2000000000u, 8, 4096), {}},
        {"0 channels", claimingHeader(8000, 0, 4096), {}},
        {"a measure out of memory", takeWav(3),
         [](const std::string&, std::vector<float>*, double*, std::string*) -> bool { throw std::bad_alloc(); }},
        {"a measure that throws what is no exception", takeWav(3),
         [](const std::string&, std::vector<float>*, double*, std::string*) -> bool { throw 42; }},
    };
    fake.files.touch(kMid, takeWav(12));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Installs the case's measure; an empty one restores the reader's own.
        TakeStripCache::shared()->setMeasure(c.measure);
        // kNew is rewritten in each round while kMid stays a valid 12-second take.
        fake.files.touch(kNew, c.bytes);
        fakes::LogCapture log;
        HXRecordsViewController* records = open(kMid);
        ui::TableView* table = records->recordsTable();
        table->viewport()->grab();
        TakeStripCache::shared()->waitForDone();
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(table->rowCount(), 3);
        EXPECT_EQ(table->rowText(0), "22:41:17 2015/03/08") << "the row stays";
        EXPECT_EQ(table->rowDetailText(0), "");
        EXPECT_EQ(records->spokenName(0), "take of 22:41:17, 8 March 2015");
        // A strip that exists but is empty means the file was measured and failed, as opposed to
        // never measured (null).
        const std::vector<float>* levels = TakeStripCache::shared()->strip(
            QString::fromStdString(RecordStore::fileInDocs(kNew)));
        ASSERT_NE(levels, nullptr) << "measured";
        EXPECT_TRUE(levels->empty());
        EXPECT_EQ(inked(table->viewport()->grab().toImage(), table->decorationRect(0)), 0);
        EXPECT_TRUE(log.contains("no level strip or length for"));
        // Only the reader's own measure can succeed on kMid, because each replaced measure throws
        // for every file.
        if (!c.measure) {
            EXPECT_EQ(table->rowDetailText(1), "0:12") << "the other rows are measured as ever";
            EXPECT_EQ(records->spokenName(1), "take of 14:05:09, 7 March 2015, 12 seconds, selected");
        }
        screen->dismissViewControllerAnimated(false);
        screen.reset();
    }
    // The cache is shared across tests, so its default measure is put back.
    TakeStripCache::shared()->setMeasure({});
}

TEST_F(RecordsScreenTest, LengthTextsAcrossUnits)
{
    // Below an hour the text is m:ss (754 s = 12:34), from an hour on it is h:mm:ss (3723 s =
    // 1:02:03), and a negative length shows as 0:00.
    const std::pair<int, const char*> cases[] = {{0, "0:00"}, {9, "0:09"}, {60, "1:00"}, {754, "12:34"},
                                                 {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {-5, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(HXRecordsViewController::lengthText(seconds), text) << seconds;
}

// A long list opens at once: its first paint asks only for the visible rows' strips and measures none of them.
TEST_F(RecordsScreenTest, AThousandTakesOpenWithStripsRequestedNotMeasured)
{
    for (int i = 0; i < 1000; ++i) {
        char name[64];
        // Hours are i / 3600 = 0, so minutes and seconds alone make the thousand names distinct.
        std::snprintf(name, sizeof name, "record_2017_01_01_%02d_%02d_%02d.wav", i / 3600, i / 60 % 60, i % 60);
        fake.files.touch(name);
    }
    HXRecordsViewController* records = open("");
    ui::TableView* table = records->recordsTable();
    ASSERT_EQ(table->rowCount(), 1003); // and the fixture's three
    table->viewport()->grab();
    auto path = [&](int row) { return QString::fromStdString(RecordStore::fileInDocs(records->records()[size_t(row)].filename)); };
    // Row 0 is visible on the first paint and was requested; row 1002, far off screen, was not.
    EXPECT_TRUE(TakeStripCache::shared()->requested(path(0)));
    EXPECT_FALSE(TakeStripCache::shared()->requested(path(1002)));
    // Nothing is handed over before the event loop runs: the paint did not wait for a measurement.
    EXPECT_EQ(TakeStripCache::shared()->strip(path(0)), nullptr);
    TakeStripCache::shared()->waitForDone();
    QCoreApplication::sendPostedEvents();
    // Once the workers finish and the posted results arrive, row 0's strip is available.
    EXPECT_NE(TakeStripCache::shared()->strip(path(0)), nullptr);
}

} // namespace
} // namespace uitest
