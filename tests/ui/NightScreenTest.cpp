// SPDX-License-Identifier: MIT
// The NIGHT view: opened by the N key of the main screen and by the records
// browser's Night button; the newest night first and the earlier ones a step
// away; its takes as marks that the keys move between, with their details
// and their accessible names; a take played through the PLAYBACK path, a take
// gone from the recordings never; a night file that cannot be read named
// with its reason.
#include "ScreenFixture.h"
#include "recorder/NightDataWriter.h"
#include "recorder/NightStore.h"
#include "recorder/RecordStore.h"
#include "ui/HXNightViewController.h"
#include "ui/HXRecordsViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace uitest {
namespace {

// 2026-03-07 23:00:00 at UTC+1.
constexpr int64_t kStartMs = 1772920800000;

// Builds a night of `seconds` one-second level points with `takes` evenly spaced takes. For
// night(3, 8 * 3600) the gap is 28800 / 4 = 7200 s, so the takes fall at 7200, 14400 and 21600 s
// and are named 01_00_00, 03_00_00 and 05_00_00. For night(2, 3600) the gap is 1200 s, which gives
// 23_20_00 and 23_40_00.
NightData night(int takes, uint32_t seconds, const std::string& prefix = "record_2026_03_07_")
{
    NightData n;
    n.startMs = kStartMs;
    n.utcOffsetSeconds = 3600;
    for (uint32_t s = 0; s < seconds; ++s)
        n.points.push_back({s, int16_t(-550 + (s % 600 < 8 ? 400 : 0)), -560});
    for (int i = 0; i < takes; ++i) {
        // Integer division spreads the takes over takes + 1 equal gaps, so none lands on the
        // night's first or last second.
        const uint32_t at = uint32_t(i + 1) * (seconds / uint32_t(takes + 1));
        char name[64];
        // The hour counts on from 23 and wraps with % 24, so 7200 s becomes hour (23 + 2) % 24 =
        // 1; the prefix lets two nights give their takes different file names.
        std::snprintf(name, sizeof name, "%s%02u_%02u_%02u.wav", prefix.c_str(), (23 + at / 3600) % 24, at / 60 % 60,
                      at % 60);
        // Take i lasts 12000 + 1000·i ms and peaks at -80 - 10·i; the expected names read these
        // back as 12, 13 and 14 seconds and as -8, -9 and -10 dB.
        n.takes.push_back({at * 1000, 12000 + uint32_t(i) * 1000, int16_t(-80 - 10 * i), name});
    }
    return n;
}

class NightScreenTest : public ScreenTest {
protected:
    // Points XDG_STATE_HOME into the fixture's file root before the nights' folder is made, so the
    // nights that keep() writes stay among the test's own files.
    NightScreenTest()
    {
        ::setenv("XDG_STATE_HOME", (fake.files.root / "state").c_str(), 1);
        std::string why;
        EXPECT_TRUE(NightStore::makeFolder(&why)) << why;
    }
    // Unsets the variable so that no later test inherits this fixture's state folder.
    ~NightScreenTest() override { ::unsetenv("XDG_STATE_HOME"); }

    // Keeps a night in the nights' folder, named after when it began, and its takes' files in the store.
    void keep(const NightData& n, bool withTakes = true)
    {
        std::string why;
        // The path comes from the night's start and UTC offset, so two nights with different
        // starts get different files; on failure the reason is printed with the assertion.
        ASSERT_TRUE(NightDataWriter::save(NightStore::unusedPath(NightStore::folder(), n.startMs, n.utcOffsetSeconds),
                                          n, &why))
            << why;
        // Passing false writes only the night file, which lets a test leave some or all of its
        // takes out of the recordings.
        if (withTakes)
            for (const NightTake& t : n.takes)
                fake.files.touch(t.name);
    }

    // Loads the main screen on first use and makes its window active so the key event is
    // delivered. It sends N to the focused widget, or to the screen's view when nothing has focus,
    // and returns the presented controller as a night view, or null if N presented something else
    // or nothing.
    HXNightViewController* openFromMain()
    {
        if (!screen)
            load();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : screen->view();
        QTest::keyClick(focused, Qt::Key_N);
        return dynamic_cast<HXNightViewController*>(screen->presentedViewController());
    }

    // Reads the accessible name of the take-th mark as a child of the timeline's accessible list;
    // it gives an empty string when the interface or the child is absent, so a check fails on its
    // text instead of crashing.
    static QString name(NightTimeline* t, int take)
    {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(t);
        QAccessibleInterface* mark = list ? list->child(take) : nullptr;
        return mark ? mark->text(QAccessible::Name) : QString();
    }
};

TEST_F(NightScreenTest, TheNKeyOpensTheNewestNightWithItsTakesAsNamedMarks)
{
    keep(night(3, 8 * 3600));
    NightData later = night(2, 3600, "record_2026_03_08_");
    // Moving the second night a day later makes it the newest, so it must be shown first even
    // though it was kept second.
    later.startMs += 24 * 3600 * 1000;
    keep(later);
    HXNightViewController* view = openFromMain();
    ASSERT_NE(view, nullptr) << "N opens the NIGHT view";
    NightTimeline* t = view->timeline();
    EXPECT_EQ(view->nightIndex(), 0);
    ASSERT_EQ(t->takeCount(), 2) << "the newest night first";
    // The night lasts 3600 s from 23:00, so the label ends at 00:00 and counts the 2 takes of
    // night(2, 3600).
    EXPECT_EQ(view->labelNight()->text(), QStringLiteral("Sun 8 March, 23:00 \u2013 00:00  \u00b7  2 takes"));
    // Later is disabled at index 0, the newest night, and Earlier is enabled because an older
    // night exists.
    EXPECT_FALSE(view->buttonLater()->isEnabled());
    EXPECT_TRUE(view->buttonEarlier()->isEnabled());

    // Calling the button's slot directly with a null sender steps to the older night without
    // clicking.
    view->tbEarlierClicked(nullptr);
    EXPECT_EQ(view->nightIndex(), 1);
    ASSERT_EQ(t->takeCount(), 3);
    // Index 1 is the oldest of the two nights, so Earlier is disabled there.
    EXPECT_FALSE(view->buttonEarlier()->isEnabled());
    // Takes at 01:00, 03:00 and 05:00 of the night, 12, 13 and 14 s long.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(t);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->childCount(), 3);
    const QString expected[] = {QStringLiteral("take at 01:00, 12 seconds, peak -8 dB"),
                                QStringLiteral("take at 03:00, 13 seconds, peak -9 dB"),
                                QStringLiteral("take at 05:00, 14 seconds, peak -10 dB")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(name(t, i), expected[i]);
        EXPECT_EQ(list->child(i)->role(), QAccessible::ListItem);
        // indexOfChild must invert child(), or a screen reader's navigation between the marks
        // would go astray.
        EXPECT_EQ(list->indexOfChild(list->child(i)), i);
        EXPECT_TRUE(t->markRect(i).isValid());
    }
    // The list interface fetched earlier is asked again after the night changes, so its children
    // must follow the night now shown.
    view->tbLaterClicked(nullptr);
    EXPECT_EQ(list->childCount(), 2) << "the marks follow the night shown";
    // 3600 / 3 = 1200 s after 23:00 gives the first take of the newest night at 23:20.
    EXPECT_EQ(name(t, 0), QStringLiteral("take at 23:20, 12 seconds, peak -8 dB"));

    QTest::keyClick(t, Qt::Key_Escape);
    // Processes the deferred deletion of the dismissed view before the check reads the presented
    // controller.
    flushDeletes();
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "Escape closes it";
}

TEST_F(NightScreenTest, LeftAndRightMoveBetweenTheTakesWithTheirDetailsAndFocus)
{
    keep(night(3, 8 * 3600));
    HXNightViewController* view = openFromMain();
    ASSERT_NE(view, nullptr);
    NightTimeline* t = view->timeline();
    t->setFocus();
    ASSERT_TRUE(t->hasFocus());
    // Focusing the timeline makes the first take current, and the take label then shows its time,
    // length and peak.
    EXPECT_EQ(t->currentTake(), 0) << "the keyboard lands on the first take";
    EXPECT_EQ(view->labelTake()->text(), QStringLiteral("01:00:00  \u00b7  12 s  \u00b7  peak -8 dB"));
    struct Step {
        Qt::Key key;
        int take;
    };
    // Right on the last take stays at 2 and Left on the first stays at 0, so the keys stop at the
    // ends; Home and End jump straight to the first and last take.
    const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},
                          {Qt::Key_Home, 0},  {Qt::Key_Left, 0},  {Qt::Key_End, 2}};
    for (const Step& s : steps) {
        QTest::keyClick(t, s.key);
        EXPECT_EQ(t->currentTake(), s.take);
    }
    EXPECT_EQ(view->labelTake()->text(), QStringLiteral("05:00:00  \u00b7  14 s  \u00b7  peak -10 dB"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(t);
    // The accessible focus child must be the current take, so a screen reader announces the take
    // the keys reached.
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("take at 05:00, 14 seconds, peak -10 dB"));
    EXPECT_TRUE(list->child(2)->state().focused);
    EXPECT_TRUE(list->child(2)->state().selected);
    EXPECT_FALSE(list->child(1)->state().selected);

    // Hovering a mark shows its details; leaving it shows the current take's again.
    QTest::mouseMove(t, t->markRect(1).center().toPoint());
    EXPECT_EQ(view->labelTake()->text(), QStringLiteral("03:00:00  \u00b7  13 s  \u00b7  peak -9 dB"));
    // A point 30 px to the right of a mark's centre finds no take.
    EXPECT_EQ(t->takeAt(t->markRect(1).center() + QPointF(30, 0)), -1) << "nothing far from a mark";
}

TEST_F(NightScreenTest, EnterAClickOrTheAccessiblePressPlaysATakeThroughPlayback)
{
    const NightData n = night(3, 8 * 3600);
    keep(n);
    HXNightViewController* view = openFromMain();
    ASSERT_NE(view, nullptr);
    NightTimeline* t = view->timeline();
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Right);
    // Right makes take 1 current and Return plays it, so both the playback URL and the newest fake
    // player must name take 1's file in the documents.
    QTest::keyClick(t, Qt::Key_Return);
    ASSERT_TRUE(mm()->isPlayingPlayback());
    EXPECT_EQ(mm()->getPlaybackUrl().absoluteString(), RecordStore::urlInDocs(n.takes[1].name).absoluteString());
    EXPECT_EQ(fake.players.last()->url.absoluteString(), RecordStore::urlInDocs(n.takes[1].name).absoluteString());

    // A click on a mark both makes that take current and plays it.
    QTest::mouseClick(t, Qt::LeftButton, {}, t->markRect(2).center().toPoint());
    EXPECT_EQ(t->currentTake(), 2);
    EXPECT_EQ(fake.players.last()->url.absoluteString(), RecordStore::urlInDocs(n.takes[2].name).absoluteString());

    QAccessibleInterface* mark = QAccessible::queryAccessibleInterface(t)->child(0);
    ASSERT_NE(mark->actionInterface(), nullptr);
    // The accessible press action does the same for take 0 without any key or mouse event.
    mark->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(t->currentTake(), 0);
    EXPECT_EQ(fake.players.last()->url.absoluteString(), RecordStore::urlInDocs(n.takes[0].name).absoluteString());
    EXPECT_TRUE(mm()->isPlayingPlayback());
}

TEST_F(NightScreenTest, ATakeGoneFromTheRecordingsIsNamedSoAndNeverPlays)
{
    const NightData n = night(2, 3600);
    // The night is kept without its take files and only the second one is then created, so take 0
    // is missing from the recordings.
    keep(n, false);
    fake.files.touch(n.takes[1].name);
    HXNightViewController* view = openFromMain();
    ASSERT_NE(view, nullptr);
    NightTimeline* t = view->timeline();
    EXPECT_TRUE(t->isMissing(0));
    EXPECT_FALSE(t->isMissing(1));
    EXPECT_EQ(name(t, 0), QStringLiteral("take at 23:20, 12 seconds, peak -8 dB, not in the recordings"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(t)->child(0)->state().disabled);
    // Counts the players made so far, so the check below can see that Return opened none.
    const size_t players = fake.players.made.size();
    t->setFocus();
    // Return on take 0, which is current and missing, must neither start playback nor make a
    // player.
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_FALSE(mm()->isPlayingPlayback());
    EXPECT_EQ(fake.players.made.size(), players) << "nothing is opened";
}

TEST_F(NightScreenTest, NightsThatCannotBeShownAreNamedWithTheirReason)
{
    {
        // With no night kept yet, the view opens on an explanation, no marks and a disabled
        // Earlier.
        HXNightViewController* view = openFromMain();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->labelNight()->text(), QStringLiteral("No night yet: LISTEN keeps one each night it listens."));
        EXPECT_EQ(view->timeline()->takeCount(), 0);
        EXPECT_FALSE(view->buttonEarlier()->isEnabled());
        view->tbBackClicked(nullptr);
        // Processes the deferred deletion of the closed view so that the second open presents a
        // fresh one.
        flushDeletes();
    }
    // Writes a file named like a night, but with contents that are not a night, whose name makes
    // it the newest night in the folder.
    std::ofstream(NightStore::folder() + "/night_2026_03_09_23_00_00.night") << "RIFF, not a night";
    keep(night(1, 600));
    HXNightViewController* view = openFromMain();
    ASSERT_NE(view, nullptr);
    // The unreadable file stays in the list at index 0, but the view opens on the newest night it
    // can read.
    EXPECT_EQ(view->nightIndex(), 1) << "the newest night that can be read";
    EXPECT_EQ(view->timeline()->takeCount(), 1);
    // Stepping to the unreadable night shows why it cannot be shown and no marks.
    view->tbLaterClicked(nullptr);
    EXPECT_TRUE(view->labelNight()->text().startsWith(QStringLiteral("This night cannot be shown: ")))
        << view->labelNight()->text().toStdString();
    EXPECT_TRUE(view->labelNight()->text().contains(QStringLiteral("not a night file")));
    EXPECT_EQ(view->timeline()->takeCount(), 0);
}

TEST_F(NightScreenTest, TheRecordsBrowserOpensItWithItsNightButton)
{
    keep(night(1, 600));
    load();
    auto records = std::make_unique<HXRecordsViewController>("HXRecordsViewController", "");
    HXRecordsViewController* raw = records.get();
    // The browser is presented over the main screen, so the night view opened next must be
    // presented over the browser.
    screen->presentViewController(std::move(records), false);
    // The Night button is found by its object name.
    auto* button = raw->view()->findChild<ui::BarButtonItem*>(QStringLiteral("tbNight"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Night"));
    QTest::mouseClick(button, Qt::LeftButton);
    auto* view = dynamic_cast<HXNightViewController*>(raw->presentedViewController());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->timeline()->takeCount(), 1);
    // Going back from the night view dismisses only that view and leaves the browser presented
    // over the main screen.
    view->tbBackClicked(nullptr);
    flushDeletes();
    EXPECT_EQ(raw->presentedViewController(), nullptr);
    EXPECT_EQ(screen->presentedViewController(), raw) << "back on the list";
}

} // namespace
} // namespace uitest
