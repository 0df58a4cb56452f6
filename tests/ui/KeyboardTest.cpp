// SPDX-License-Identifier: MIT
// The screens from the keyboard: focus that shows on every kind of control,
// Enter and Space pressing the focused key, Escape as Back, and the records
// list taking the focus on its current take when it opens.
#include "ScreenFixture.h"

#include "ui/HXAboutViewController.h"
#include "ui/HXRecordsViewController.h"

#include <QApplication>
#include <QTest>

#include <filesystem>

namespace uitest {
namespace {

class KeyboardTest : public ScreenTest {
protected:
    void SetUp() override
    {
        load();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
    // The widget's picture with and without the keyboard focus.
    static std::pair<QImage, QImage> withAndWithoutFocus(QWidget* w)
    {
        w->clearFocus();
        const QImage without = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        const QImage with = w->grab().toImage();
        return {with, without};
    }
};

TEST_F(KeyboardTest, EveryKindOfControlShowsTheFocus)
{
    std::vector<QWidget*> controls = {screen->buttonStartStop(), screen->sliderVol(),
                                      screen->view()->findChild<QWidget*>("buttonRecords")};
    fake.files.touch("record_2015_03_07_14_05_09.wav");
    screen->buttonRecordsClicked(nullptr);
    auto* records = dynamic_cast<HXRecordsViewController*>(screen->presentedViewController());
    ASSERT_NE(records, nullptr);
    controls.push_back(records->tbDelete());
    controls.push_back(records->recordsTable());
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_NE(w->focusPolicy() & Qt::TabFocus, 0) << "Tab reaches it";
        const auto [with, without] = withAndWithoutFocus(w);
        EXPECT_NE(with, without) << "the focus shows";
    }
    // An empty list shows it has the focus too.
    screen->dismissViewControllerAnimated(false);
    std::filesystem::remove(fake.files.docs / "record_2015_03_07_14_05_09.wav");
    screen->buttonRecordsClicked(nullptr);
    auto* empty = dynamic_cast<HXRecordsViewController*>(screen->presentedViewController());
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->recordsTable()->rowCount(), 0);
    const auto [with, without] = withAndWithoutFocus(empty->recordsTable());
    EXPECT_NE(with, without);
}

TEST_F(KeyboardTest, EnterAndSpacePressTheFocusedKey)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        HXOldButton* start = screen->buttonStartStop();
        start->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(mm()->isPlaying());
        QTest::keyClick(start, key);
        // Enter's press is animated as a click: it lands from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return mm()->isPlaying(); }, 2000));
        EXPECT_EQ(start->currentTitle(), "STOP");
        QTest::keyClick(start, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !mm()->isPlaying(); }, 2000));
    }
}

TEST_F(KeyboardTest, EscapeClosesRecordsAndAboutAsBack)
{
    screen->buttonRecordsClicked(nullptr);
    ASSERT_NE(screen->presentedViewController(), nullptr);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    flushDeletes();

    screen->buttonAboutTouchedUp(nullptr);
    ASSERT_NE(screen->presentedViewController(), nullptr);
    focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(KeyboardTest, TheFocusGoesBackToTheKeyThatOpenedAScreenAndNeverToACoveredOne)
{
    QWidget* recordsKey = screen->view()->findChild<QWidget*>("buttonRecords");
    recordsKey->setFocus(Qt::TabFocusReason);
    QTest::keyClick(recordsKey, Qt::Key_Space);
    ASSERT_NE(screen->presentedViewController(), nullptr);
    EXPECT_FALSE(screen->buttonStartStop()->isVisible()) << "the covered main screen is out of the Tab chain";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(screen->buttonStartStop()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), recordsKey);
}

// Opened with the current take (or none), the list has the focus on that take's row (or the first).
TEST_F(KeyboardTest, RecordsOpensWithTheListFocusedOnTheCurrentTake)
{
    for (const char* name : {"record_2015_03_07_09_00_00.wav", "record_2015_03_07_14_05_09.wav",
                             "record_2015_03_08_22_41_17.wav"})
        fake.files.touch(name);
    struct Case {
        std::string selected;
        int row;
    };
    for (const Case& c : {Case{"/x/record_2015_03_07_14_05_09.wav", 1}, Case{"", 0}}) {
        SCOPED_TRACE(c.selected);
        auto records = std::make_unique<HXRecordsViewController>("HXRecordsViewController", c.selected);
        HXRecordsViewController* raw = records.get();
        screen->presentViewController(std::move(records), false);
        EXPECT_EQ(QApplication::focusWidget(), raw->recordsTable());
        EXPECT_EQ(raw->recordsTable()->currentRow(), c.row);
        // The arrows move from there at once.
        QTest::keyClick(raw->recordsTable(), Qt::Key_Down);
        EXPECT_EQ(raw->recordsTable()->currentRow(), c.row + 1);
        screen->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

} // namespace
} // namespace uitest
