// SPDX-License-Identifier: MIT
// The main screen: start-up state, the state table, the action table, the
// records browser and about screen opened over it, the balance slider, and the
// layout checks made when the view loads.
#include "ScreenFixture.h"

#include "ui/HXAboutViewController.h"
#include "ui/HXRecordsViewController.h"
#include "ui/kit/LayoutError.h"
#include "platform/ScopedServices.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace uitest {
namespace {

class MainScreenTest : public ScreenTest {
protected:
    // QTest sends a real mouse press and release, so the click goes through the button's own event
    // handling, as a user's click would.
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // One take from start to its end report; it becomes the current recording.
    void recordOneTake()
    {
        // The first click starts a take and the second click stops it.
        click(screen->buttonRecord());
        click(screen->buttonRecord());
        // The take only becomes the current recording once its end report arrives. Without
        // finishTake, Playback would stay disabled.
        finishTake();
    }
};

TEST_F(MainScreenTest, StartsStoppedWithPlaybackDisabledHoweverManyRecordingsLieOnDisk)
{
    // The two recordings lie on disk before load, yet none of them may become current or enable
    // Playback.
    fake.files.touch("record_2015_03_07_09_00_00.wav");
    fake.files.touch("record_2015_03_07_14_05_09.wav");
    load();
    EXPECT_EQ(screen->buttonStartStop()->currentTitle(), "START");
    EXPECT_EQ(screen->buttonRecord()->currentTitle(), "RECORD");
    EXPECT_EQ(screen->buttonPlayback()->currentTitle(), "PLAYBACK");
    // All three lamps start off. Their images are expected to load at a device pixel ratio of 2.
    for (ui::ImageView* lamp : {screen->imageLed(), screen->ledRecord(), screen->ledPlayback()}) {
        EXPECT_EQ(lamp->imageName(), "led_off.png");
        EXPECT_FALSE(lamp->image().isNull()) << "the lamp artwork is in the resources";
        EXPECT_EQ(lamp->image().devicePixelRatio(), 2.0);
    }
    EXPECT_TRUE(screen->buttonStartStop()->isEnabled());
    EXPECT_TRUE(screen->buttonRecord()->isEnabled());
    EXPECT_FALSE(screen->buttonPlayback()->isEnabled());
    // Loading the view registers the screen as the media manager's delegate.
    EXPECT_EQ(mm()->delegate(), screen.get());
}

// One row of the state table: the callback, its argument, and what the screen shows after.
struct StateRow {
    const char* name;
    // This is a pointer to a member of HXViewController taking one bool. It is called on the
    // screen with argument, as if the media manager had reported a state change.
    void (HXViewController::*callback)(bool);
    bool argument;
    bool anyRecorded;      // a current recording exists
    bool playbackBefore;   // Playback's enabled flag before the callback
    const char* button;    // "start", "record", "playback"
    // The title is expected both in the Normal and in the Disabled state of the button.
    const char* title;
    // The image name the button's lamp must show after the callback.
    const char* lamp;
    // The enabled flags of Start/Stop, Record and Playback after the callback.
    bool startStopAfter, recordAfter, playbackAfter;
};

// When a take stops with no current recording, Playback keeps the flag it had: false stays false
// and true stays true. With a current recording, Playback turns on from false. While playback
// plays, Start/Stop and Record are disabled.
const StateRow kStateRows[] = {
    {"noises_yes", &HXViewController::playingNoisesStateChangedToPlaying, true, false, false, "start", "STOP", "led_on.png", true, true, false},
    {"noises_no", &HXViewController::playingNoisesStateChangedToPlaying, false, false, true, "start", "START", "led_off.png", true, true, true},
    {"recording_yes", &HXViewController::recordingStateChangeToRecording, true, true, true, "record", "STOP REC", "led_on.png", true, true, false},
    {"recording_no_with_current", &HXViewController::recordingStateChangeToRecording, false, true, false, "record", "RECORD", "led_off.png", true, true, true},
    {"recording_no_none_left_disabled", &HXViewController::recordingStateChangeToRecording, false, false, false, "record", "RECORD", "led_off.png", true, true, false},
    {"recording_no_none_left_enabled", &HXViewController::recordingStateChangeToRecording, false, false, true, "record", "RECORD", "led_off.png", true, true, true},
    {"playback_yes", &HXViewController::playingRecordPlaybackStateChangedToPlaying, true, true, true, "playback", "STOP", "led_on.png", false, false, true},
    {"playback_no", &HXViewController::playingRecordPlaybackStateChangedToPlaying, false, true, true, "playback", "PLAYBACK", "led_off.png", true, true, true},
};

TEST_F(MainScreenTest, EachRowOfTheStateTable)
{
    // The view is loaded once. Each row sets up its own starting state, so the rows do not depend
    // on their order.
    load();
    for (const StateRow& row : kStateRows) {
        SCOPED_TRACE(row.name);
        // Start each row from everything enabled except Playback as the row wants it.
        screen->buttonStartStop()->setActive(true);
        screen->buttonRecord()->setActive(true);
        screen->buttonPlayback()->setActive(row.playbackBefore);
        // The same file name is selected when a current recording is wanted and deleted when none
        // is. The assert below checks that this gave the intended state before the callback fires.
        if (row.anyRecorded)
            mm()->trySelectingRecord("record_2015_03_07_14_05_09.wav");
        else
            mm()->deleteRecord("record_2015_03_07_14_05_09.wav"); // the current one goes: none is current
        ASSERT_EQ(mm()->isAnyRecorded(), row.anyRecorded);

        (screen.get()->*row.callback)(row.argument);

        // Any button string other than "start" or "record" selects Playback and its lamp.
        const std::string which = row.button;
        HXOldButton* button = which == "start" ? screen->buttonStartStop()
                              : which == "record" ? screen->buttonRecord()
                                                  : screen->buttonPlayback();
        ui::ImageView* lamp = which == "start" ? screen->imageLed()
                              : which == "record" ? screen->ledRecord()
                                                  : screen->ledPlayback();
        // Both titles are checked, because a disabled button shows its Disabled title and a stale
        // one would show there.
        EXPECT_EQ(button->titleForState(HXOldButton::Normal), row.title);
        EXPECT_EQ(button->titleForState(HXOldButton::Disabled), row.title);
        EXPECT_EQ(lamp->imageName(), row.lamp);
        // All three enabled flags are checked after every row, not only the flag of the row's own
        // button.
        EXPECT_EQ(screen->buttonStartStop()->isEnabled(), row.startStopAfter);
        EXPECT_EQ(screen->buttonRecord()->isEnabled(), row.recordAfter);
        EXPECT_EQ(screen->buttonPlayback()->isEnabled(), row.playbackAfter);
    }
}

TEST_F(MainScreenTest, StartStopTogglesTheMainSound)
{
    load();
    click(screen->buttonStartStop());
    // One click starts the main sound, and the title and lamp follow at once.
    EXPECT_TRUE(mm()->isPlaying());
    EXPECT_EQ(screen->buttonStartStop()->currentTitle(), "STOP");
    EXPECT_EQ(screen->imageLed()->imageName(), "led_on.png");
    click(screen->buttonStartStop());
    EXPECT_FALSE(mm()->isPlaying());
    EXPECT_EQ(screen->buttonStartStop()->currentTitle(), "START");
}

// While recording, Playback stays disabled and Start/Stop stays usable. Only the second click
// followed by the take's end report enables Playback.
TEST_F(MainScreenTest, RecordTogglesATakeAndTheFirstTakesEndEnablesPlayback)
{
    load();
    click(screen->buttonRecord());
    EXPECT_TRUE(mm()->isRecording());
    EXPECT_EQ(screen->buttonRecord()->currentTitle(), "STOP REC");
    EXPECT_EQ(screen->ledRecord()->imageName(), "led_on.png");
    // No take has finished yet, so there is nothing to play back.
    EXPECT_FALSE(screen->buttonPlayback()->isEnabled());
    EXPECT_TRUE(screen->buttonStartStop()->isEnabled());

    click(screen->buttonRecord());
    // Stopping the take is not enough on its own. Its end report must arrive before Playback turns
    // on.
    finishTake();
    EXPECT_FALSE(mm()->isRecording());
    EXPECT_EQ(screen->buttonRecord()->currentTitle(), "RECORD");
    EXPECT_TRUE(screen->buttonPlayback()->isEnabled());
}

TEST_F(MainScreenTest, PlaybackDisablesRecordAndStartStopUntilItEnds)
{
    load();
    // The main sound is started first, so the check below can see that playback turns it off.
    click(screen->buttonStartStop());
    recordOneTake();
    click(screen->buttonPlayback());
    EXPECT_TRUE(mm()->isPlayingPlayback());
    EXPECT_FALSE(mm()->isPlaying()) << "playback stops the main sound first";
    EXPECT_EQ(screen->buttonPlayback()->currentTitle(), "STOP");
    EXPECT_FALSE(screen->buttonRecord()->isEnabled());
    EXPECT_FALSE(screen->buttonStartStop()->isEnabled());

    // The fake player reports that it finished. The screen must then restore all three titles and
    // enabled flags without any click.
    fake.players.last()->finish(true);
    EXPECT_EQ(screen->buttonPlayback()->currentTitle(), "PLAYBACK");
    EXPECT_TRUE(screen->buttonRecord()->isEnabled());
    EXPECT_TRUE(screen->buttonStartStop()->isEnabled());

    // A second click during playback stops it before the player finishes.
    click(screen->buttonPlayback());
    ASSERT_TRUE(mm()->isPlayingPlayback());
    click(screen->buttonPlayback());
    EXPECT_FALSE(mm()->isPlayingPlayback());
}

TEST_F(MainScreenTest, OpeningTheAboutScreenOrTheBrowserStopsEverythingFirst)
{
    // Each opener gets a fresh screen and media manager, torn down at the end of the loop body, so
    // the second pass does not see the first pass's state.
    for (const char* which : {"about", "records"}) {
        SCOPED_TRACE(which);
        load();
        recordOneTake();
        // One playback is played and finished, so Playback has been used and is idle again before
        // the opener is tested.
        click(screen->buttonPlayback());
        ASSERT_TRUE(mm()->isPlayingPlayback());
        fake.players.last()->finish(true);
        // The main sound and a new take both run when the opener is clicked.
        click(screen->buttonStartStop());
        click(screen->buttonRecord());
        ASSERT_TRUE(mm()->isPlaying());
        ASSERT_TRUE(mm()->isRecording());

        auto* opener = screen->view()->findChild<QAbstractButton*>(std::string(which) == "about" ? "buttonAbout" : "buttonRecords");
        ASSERT_NE(opener, nullptr);
        click(opener);
        // Opening the screen stops the take, and its end report must arrive before the recording
        // state reads as stopped.
        finishTake();
        EXPECT_FALSE(mm()->isPlaying());
        EXPECT_FALSE(mm()->isRecording());
        EXPECT_FALSE(mm()->isPlayingPlayback());
        EXPECT_EQ(screen->buttonStartStop()->currentTitle(), "START");
        EXPECT_EQ(screen->buttonRecord()->currentTitle(), "RECORD");
        ASSERT_NE(screen->presentedViewController(), nullptr);
        // Both screens are expected to be presented with a horizontal flip.
        EXPECT_EQ(screen->presentedViewController()->modalTransitionStyle(), ui::ModalTransitionStyle::FlipHorizontal);
        screen->dismissViewControllerAnimated(true);
        // This runs deferred deletions, so the dismissed screen is really gone before the screen
        // itself is reset.
        flushDeletes();
        // The shared media manager is reset along with the screen, so the next load starts from
        // scratch.
        screen.reset();
        HXMM::resetShared();
    }
}

TEST_F(MainScreenTest, EveryOpeningMakesAFreshScreenThatGoesWhenItCloses)
{
    load();
    for (const char* button : {"buttonAbout", "buttonRecords"}) {
        SCOPED_TRACE(button);
        auto* opener = screen->view()->findChild<QAbstractButton*>(button);
        click(opener);
        // QPointer turns null when its object is deleted. These two pointers tell whether the
        // screen and its view were destroyed or only hidden.
        QPointer<ui::ViewController> first = screen->presentedViewController();
        QPointer<QWidget> firstView = first->view();
        EXPECT_TRUE(firstView->isVisible());
        first->dismissViewControllerAnimated(true);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        flushDeletes();
        // After the dismiss and the deferred deletions, both the controller and its view must be
        // gone.
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(firstView.isNull());
        // The same opener must then build a new screen that is visible again.
        click(opener);
        ASSERT_NE(screen->presentedViewController(), nullptr);
        EXPECT_TRUE(screen->presentedViewController()->view()->isVisible());
        screen->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(MainScreenTest, SelectingInTheBrowserEnablesPlaybackAndResendsAllStates)
{
    // There are two recordings and no current one, so Playback starts disabled.
    fake.files.touch("record_2015_03_07_09_00_00.wav");
    fake.files.touch("record_2015_03_07_14_05_09.wav");
    load();
    ASSERT_FALSE(screen->buttonPlayback()->isEnabled());
    click(screen->view()->findChild<QAbstractButton*>("buttonRecords"));
    auto* records = dynamic_cast<HXRecordsViewController*>(screen->presentedViewController());
    ASSERT_NE(records, nullptr);
    // The browser reports its selection to the main screen.
    EXPECT_EQ(records->delegate(), screen.get());
    // Titles out of step with the states: the selection's refresh puts them right.
    screen->buttonStartStop()->setTitlesForDefStates("stale");
    screen->buttonRecord()->setTitlesForDefStates("stale");
    screen->buttonPlayback()->setTitlesForDefStates("stale");
    ui::TableView* table = records->recordsTable();
    // The click lands on the centre of row 1, in viewport coordinates. The list is expected to put
    // the newest take first, so row 1 holds 09_00_00.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rowRect(1).center());
    // Picking a row closes the browser.
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(screen->buttonPlayback()->isEnabled());
    EXPECT_EQ(screen->buttonStartStop()->currentTitle(), "START");
    EXPECT_EQ(screen->buttonRecord()->currentTitle(), "RECORD");
    EXPECT_EQ(screen->buttonPlayback()->currentTitle(), "PLAYBACK");
    // This keeps only what follows the last '/'. With no '/', rfind gives npos, npos + 1 wraps to
    // 0, and the whole path is compared.
    EXPECT_EQ(mm()->getPlaybackUrl().path().substr(mm()->getPlaybackUrl().path().rfind('/') + 1),
              "record_2015_03_07_09_00_00.wav");
}

TEST_F(MainScreenTest, DeletingTheCurrentRecordingLeavesPlaybackDisabledAndAnotherLeavesItEnabled)
{
    struct Case {
        const char* deleted;
        bool playbackAfter;
    };
    // Deleting the current take must leave Playback disabled. Deleting the other take must leave
    // it enabled.
    for (const Case& c : {Case{"record_2015_03_07_14_05_09.wav", false}, Case{"record_2015_03_07_09_00_00.wav", true}}) {
        SCOPED_TRACE(c.deleted);
        fake.files.touch("record_2015_03_07_09_00_00.wav");
        fake.files.touch("record_2015_03_07_14_05_09.wav");
        load();
        // 14_05_09 becomes current through the browser's delegate calls, without opening the
        // browser.
        screen->recordsControllerOnRecordSelected("record_2015_03_07_14_05_09.wav");
        screen->recordsControllerEnded();
        ASSERT_TRUE(screen->buttonPlayback()->isEnabled());
        click(screen->view()->findChild<QAbstractButton*>("buttonRecords"));
        auto* records = dynamic_cast<HXRecordsViewController*>(screen->presentedViewController());
        ASSERT_NE(records, nullptr);
        // With newest first, the current take 14_05_09 is row 0 and 09_00_00 is row 1.
        const int row = std::string(c.deleted) == "record_2015_03_07_14_05_09.wav" ? 0 : 1;
        // This deletes the row as the list's swipe-to-delete would. Section 0 is the list's only
        // section here.
        records->commitEditingStyle(records->recordsTable(), ui::TableViewCellEditingStyle::Delete, ui::IndexPath{0, row});
        EXPECT_FALSE(fake.files.has(c.deleted));
        // Cancel closes the browser, and the main screen then updates Playback.
        records->tbCancelClicked(nullptr);
        EXPECT_EQ(screen->buttonPlayback()->isEnabled(), c.playbackAfter);
        flushDeletes();
        // The screen and the shared media manager are reset so that the second case starts fresh.
        screen.reset();
        HXMM::resetShared();
    }
}

TEST_F(MainScreenTest, TheSliderShowsTheStoredRelationWithoutSendingItBack)
{
    // The relation and the volumes are stored before the view loads.
    mm()->setVolumesRelation(-0.25f);
    mm()->setVolumeAAndVolumeB(0.5f, 0.5f); // would turn into 1.0 / 0.75 if the relation went back
    load();
    // Loading moves the slider to the stored relation. The unchanged volumes show that this
    // initial value was not sent back as a move.
    EXPECT_FLOAT_EQ(screen->sliderVol()->value(), -0.25f);
    EXPECT_FLOAT_EQ(mm()->getVolumeA(), 0.5f);
    EXPECT_FLOAT_EQ(mm()->getVolumeB(), 0.5f);
    EXPECT_FALSE(screen->sliderVol()->thumbImage(0).isNull());
    // The thumb artwork is expected at a device pixel ratio of 2.
    EXPECT_EQ(screen->sliderVol()->thumbImage(0).devicePixelRatio(), 2.0);
}

TEST_F(MainScreenTest, MovingTheSliderSendsItsValueUnchanged)
{
    load();
    ui::Slider* slider = screen->sliderVol();
    // A click on the rightmost pixel moves the slider to its maximum of 1.0. That value arrives
    // unchanged as the relation and gives volume A 0 and volume B 1.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
    EXPECT_FLOAT_EQ(mm()->getVolumesRelation(), 1.0f);
    EXPECT_FLOAT_EQ(mm()->getVolumeA(), 0.0f);
    EXPECT_FLOAT_EQ(mm()->getVolumeB(), 1.0f);
    QTest::keyClick(slider, Qt::Key_Left); // one step of 0.05
    // 1.0 minus one step of 0.05 gives 0.95.
    EXPECT_FLOAT_EQ(mm()->getVolumesRelation(), 0.95f);
    // A click on the leftmost pixel gives -1.0, the far end, where volume B drops to 0.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(0, slider->height() / 2));
    EXPECT_FLOAT_EQ(mm()->getVolumesRelation(), -1.0f);
    EXPECT_FLOAT_EQ(mm()->getVolumeB(), 0.0f);
}

TEST_F(MainScreenTest, AnswersRotationOnlyForUprightPortrait)
{
    load();
    // The main screen accepts only orientation 1 of the four.
    const bool expected[] = {true, false, false, false};
    for (int orientation = 1; orientation <= 4; ++orientation)
        EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(orientation), expected[orientation - 1]) << orientation;
    HXRecordsViewController records("HXRecordsViewController", "");
    // The records browser accepts orientations 1 and 2.
    const bool portraitBoth[] = {true, true, false, false};
    for (int orientation = 1; orientation <= 4; ++orientation)
        EXPECT_EQ(records.shouldAutorotateToInterfaceOrientation(orientation), portraitBoth[orientation - 1]) << orientation;
}

TEST_F(MainScreenTest, UnloadingTheViewUnregistersFromTheMediaManager)
{
    load();
    // Unloading the view clears the delegate and the button outlets.
    screen->unloadView();
    EXPECT_EQ(mm()->delegate(), nullptr);
    EXPECT_EQ(screen->buttonStartStop(), nullptr);
    // With no delegate left, the media manager still starts.
    mm()->start(); // no screen to reach, nothing breaks
    EXPECT_TRUE(mm()->isPlaying());
}

TEST_F(MainScreenTest, StatusLineShowsWhatKeepsTheSoundFromWorkingInOneLine)
{
    load();
    QLabel* line = screen->labelStatus();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().isEmpty());
    // The message arrives through the delegate, as the media manager would send it.
    mm()->delegate()->outputStatusChanged("No sound output: the sound server cannot be reached");
    EXPECT_EQ(line->text(), "No sound output: the sound server cannot be reached");
    screen->setStatusMessage(HXViewController::StatusSource::Input, "No microphone");
    // Both sources are shown in one line, output before input, joined by two spaces, a middle dot
    // and two spaces.
    EXPECT_EQ(line->text(), QString::fromUtf8("No sound output: the sound server cannot be reached  \u00b7  No microphone"));
    EXPECT_FALSE(line->text().contains('\n'));
    // An empty message removes only that source's part of the line, with no separator left over.
    mm()->delegate()->outputStatusChanged("");
    EXPECT_EQ(line->text(), "No microphone");
    screen->setStatusMessage(HXViewController::StatusSource::Input, "");
    EXPECT_TRUE(line->text().isEmpty());
    // It lies under the keys, inside the window.
    EXPECT_GE(line->geometry().top(), screen->buttonPlayback()->geometry().bottom());
    EXPECT_LE(line->geometry().right(), screen->view()->width());
}

TEST_F(MainScreenTest, ListenWatchesTheMicrophoneExcludesRecordAndBlinksWhileATakeIsWritten)
{
    load();
    ASSERT_NE(screen->buttonListen(), nullptr);
    EXPECT_EQ(screen->buttonListen()->currentTitle(), "LISTEN");
    EXPECT_EQ(screen->ledListen()->imageName(), "led_off.png");

    click(screen->buttonRecord());
    ASSERT_TRUE(mm()->isRecording());
    // Pressing LISTEN during a take ends the take.
    click(screen->buttonListen());
    EXPECT_TRUE(mm()->isListening());
    EXPECT_FALSE(mm()->isRecording()) << "LISTEN ends the take";
    EXPECT_EQ(screen->buttonRecord()->currentTitle(), "RECORD");
    EXPECT_EQ(screen->buttonListen()->currentTitle(), "STOP LISTEN");
    EXPECT_EQ(screen->ledListen()->imageName(), "led_on.png");
    // Playback stays disabled while listening.
    EXPECT_FALSE(screen->buttonPlayback()->isEnabled());

    // While an event is written the lamp blinks; afterwards it is lit again.
    screen->listeningTakeStateChangedToWriting(true);
    QStringList seen;
    // Twelve samples 60 ms apart cover about 0.7 s, and both lamp images must appear among them.
    for (int i = 0; i < 12; ++i) {
        QTest::qWait(60);
        seen << screen->ledListen()->imageName();
    }
    EXPECT_TRUE(seen.contains("led_on.png") && seen.contains("led_off.png")) << seen.join(' ').toStdString();
    // When writing ends, the lamp must be lit steadily again.
    screen->listeningTakeStateChangedToWriting(false);
    EXPECT_EQ(screen->ledListen()->imageName(), "led_on.png");

    // Pressing RECORD while listening ends the listening. The second click further down stops that
    // take again.
    click(screen->buttonRecord());
    EXPECT_TRUE(mm()->isRecording());
    EXPECT_FALSE(mm()->isListening()) << "RECORD ends listening";
    EXPECT_EQ(screen->buttonListen()->currentTitle(), "LISTEN");
    EXPECT_EQ(screen->ledListen()->imageName(), "led_off.png");
    click(screen->buttonRecord());

    // No microphone: the line under the keys says so and the lamp stays dark.
    fake.inputs.nextStartFails = "the sound server cannot be reached";
    click(screen->buttonListen());
    EXPECT_FALSE(mm()->isListening());
    EXPECT_EQ(screen->ledListen()->imageName(), "led_off.png");
    // The status line starts with "No microphone: " followed by the reason.
    EXPECT_TRUE(screen->labelStatus()->text().startsWith("No microphone: the sound server cannot be reached"))
        << screen->labelStatus()->text().toStdString();
    // The fake input returns. Listening is then expected to come alive, with the lamp lit and the
    // status line empty.
    fake.inputs.last()->comeBack();
    EXPECT_EQ(screen->ledListen()->imageName(), "led_on.png");
    EXPECT_TRUE(screen->labelStatus()->text().isEmpty());
    // The next press stops the listening that resumed.
    click(screen->buttonListen());
    EXPECT_FALSE(mm()->isListening());
    // The status line must still lie below LISTEN, which now sits among the keys.
    EXPECT_GE(screen->labelStatus()->geometry().top(), screen->buttonListen()->geometry().bottom());
}

// A broken layout stops the screen from loading, with a message naming the fault.
class BrokenLayoutTest : public ScreenTest {};

TEST_F(BrokenLayoutTest, FailsLoudlyNamingTheFault)
{
    // The working layout is read from the shared resources and used as the base for every broken
    // copy.
    QFile good(QString::fromStdString(share.pathForResource("HXViewController.ui")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QString layout = QString::fromUtf8(good.readAll());
    struct Case {
        const char* name;
        QString from, to;
        const char* message;
    };
    // Each case changes one string and names a fragment the error message must contain.
    const Case cases[] = {
        {"missing outlet", "name=\"imageLed\"", "name=\"somethingElse\"", "outlet 'imageLed' is missing"},
        {"unknown action", "<string>buttonAboutTouchedUp</string>", "<string>buttonAboutTouchedDown</string>", "buttonAboutTouchedDown"},
        {"outlet of the wrong class", "class=\"HXOldButton\" name=\"buttonRecord\"", "class=\"QPushButton\" name=\"buttonRecord\"", "outlet 'buttonRecord' is a QPushButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString broken = layout;
        // If the from text were absent, replace would change nothing and the case would test an
        // unbroken layout.
        ASSERT_TRUE(broken.contains(c.from));
        broken.replace(c.from, c.to);
        QFile out(dir.filePath("Broken.ui"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(broken.toUtf8());
        out.close();
        // These resources return paths inside the temporary directory for any name.
        class DirResources : public platform::Resources {
        public:
            explicit DirResources(QString d) : d_(std::move(d)) {}
            // No resources are listed by type.
            std::vector<std::string> pathsForResourcesOfType(const std::string&, const std::string&) override { return {}; }
            std::string pathForResource(const std::string& n) override { return (d_ + "/" + QString::fromStdString(n)).toStdString(); }
            QString d_;
        } resources(dir.path());
        // The current services are copied and only the resources are swapped. withDir is declared
        // after resources and dir, so it is destroyed before them at the end of each pass.
        platform::Services s = platform::services();
        s.resources = &resources;
        platform::ScopedServices withDir(s);
        // The layout name "Broken" leads the view load to Broken.ui in the temporary directory.
        HXViewController screen("Broken");
        try {
            // Asking for the view loads the layout. A broken layout must throw rather than return
            // a half-built view.
            screen.view();
            ADD_FAILURE() << "the broken layout loaded";
        } catch (const ui::LayoutError& e) {
            // The message must name both the fault and the layout file.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Broken.ui"), std::string::npos) << e.what();
        }
        // A failed load must leave the view unloaded.
        EXPECT_FALSE(screen.isViewLoaded());
    }
    HXViewController missing("NoSuchLayout");
    // A layout name with no file behind it also throws LayoutError.
    EXPECT_THROW(missing.view(), ui::LayoutError);
}

} // namespace
} // namespace uitest
