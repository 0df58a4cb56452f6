// SPDX-License-Identifier: MIT
// The records browser: the list it builds from the store, its rows, the
// checkmark (also after deletions), selection, cancel, deletion by each of its
// three gestures, and edit mode.
#include "ScreenFixture.h"

#include "ui/HXRecordsViewController.h"

#include <QTest>

namespace uitest {
namespace {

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
    fake.files.touch("take_1_2_3_4_5_6");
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
    EXPECT_TRUE(checked(HXRecordsViewController("HXRecordsViewController", "").view()->findChild<ui::TableView*>("recordsTable")).empty());
    fake.files.listingFails = true;
    HXRecordsViewController unreadable("HXRecordsViewController", kMid);
    EXPECT_TRUE(unreadable.records().empty());
    EXPECT_EQ(unreadable.selectedIndex(), -1);
}

TEST_F(RecordsScreenTest, TappingARowSelectsItEndsAndCloses)
{
    HXRecordsViewController* records = open(kMid);
    ui::TableView* table = records->recordsTable();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(2)).center());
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
             r->tbDeleteClicked(nullptr);
             QAbstractButton* del = r->recordsTable()->deleteControl(row);
             ASSERT_NE(del, nullptr);
             QTest::mouseClick(del, Qt::LeftButton);
         }},
        {"Delete key on the selected row",
         [](HXRecordsViewController* r, int row) {
             r->recordsTable()->setCurrentRow(row);
             QTest::keyClick(r->recordsTable(), Qt::Key_Delete);
         }},
        {"leftward swipe",
         [](HXRecordsViewController* r, int row) {
             ui::TableView* t = r->recordsTable();
             const QPoint start = t->visualItemRect(t->item(row)).center() + QPoint(100, 0);
             QTest::mousePress(t->viewport(), Qt::LeftButton, {}, start);
             QMouseEvent move(QEvent::MouseMove, start - QPoint(40, 0), t->viewport()->mapToGlobal(start - QPoint(40, 0)),
                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(t->viewport(), &move);
             QMouseEvent far(QEvent::MouseMove, start - QPoint(ui::TableView::kSwipeDistance + 20, 0),
                             t->viewport()->mapToGlobal(start - QPoint(ui::TableView::kSwipeDistance + 20, 0)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(t->viewport(), &far);
             QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, start - QPoint(ui::TableView::kSwipeDistance + 20, 0));
         }},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        listener.events.clear();
        HXRecordsViewController* records = open(kMid);
        g.perform(records, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(listener.events, std::vector<std::string>{std::string("delete:") + kMid});
        EXPECT_EQ(texts(records->recordsTable()), (std::vector<QString>{"22:41:17 2015/03/08", "09:00:00 2015/03/07"}));
        EXPECT_EQ(screen->presentedViewController(), records);
        screen->dismissViewControllerAnimated(false);
        flushDeletes();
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

TEST_F(RecordsScreenTest, EditTogglesBetweenDoneAndEditWithTheirTints)
{
    HXRecordsViewController* records = open(kMid);
    QAbstractButton* edit = records->tbDelete();
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(records->recordsTable()->isEditing());
    EXPECT_EQ(records->tbDelete()->title(), "Done");
    EXPECT_NEAR(records->tbDelete()->tintColor().redF(), 0.1, 0.003);
    EXPECT_NE(records->recordsTable()->deleteControl(0), nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_FALSE(records->recordsTable()->isEditing());
    EXPECT_EQ(records->tbDelete()->title(), "Edit");
    const QColor grey = records->tbDelete()->tintColor();
    EXPECT_NEAR(grey.redF(), 1.0 / 3.0, 0.003);
    EXPECT_EQ(grey.redF(), grey.blueF());
    EXPECT_EQ(records->recordsTable()->deleteControl(0), nullptr);
}

TEST_F(RecordsScreenTest, WithoutADelegateSelectionStillClosesAndDeletionStillRemovesTheRow)
{
    HXRecordsViewController* records = open(kMid);
    records->setDelegate(nullptr);
    records->commitEditingStyle(records->recordsTable(), ui::TableViewCellEditingStyle::Delete, ui::IndexPath{0, 0});
    EXPECT_EQ(records->recordsTable()->rowCount(), 2);
    EXPECT_TRUE(fake.files.has(kNew)) << "nobody was told, so the file stays";
    records->didSelectRowAtIndexPath(records->recordsTable(), ui::IndexPath{0, 0});
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(listener.events.empty());
}

} // namespace
} // namespace uitest
