// SPDX-License-Identifier: MIT
// The TIMER key on the main screen: its steps, lamp and readout, the count while
// the main sound plays, and the end that looks exactly like STOP.
#include "ScreenFixture.h"

#include <QLabel>
#include <QTest>

namespace uitest {
namespace {

using namespace std::chrono;

class TimerKeyTest : public ScreenTest {
protected:
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QString readout() const { return screen->labelTimer()->text(); }
    QString lamp() const { return screen->ledTimer()->imageName(); }
};

TEST_F(TimerKeyTest, EachPressStepsTheLengthWithTheLampLitWhileOneIsChosen)
{
    load();
    EXPECT_EQ(screen->buttonTimer()->currentTitle(), "TIMER");
    EXPECT_TRUE(screen->buttonTimer()->isEnabled());
    EXPECT_EQ(readout(), "OFF");
    EXPECT_EQ(lamp(), "led_off.png");
    const char* steps[] = {"15:00", "30:00", "45:00", "60:00", "1:30:00", "2:00:00"};
    for (const char* step : steps) {
        click(screen->buttonTimer());
        EXPECT_EQ(readout(), step);
        EXPECT_EQ(lamp(), "led_on.png");
    }
    click(screen->buttonTimer());
    EXPECT_EQ(readout(), "OFF");
    EXPECT_EQ(lamp(), "led_off.png");
    EXPECT_EQ(screen->buttonTimer()->currentTitle(), "TIMER");
}

TEST_F(TimerKeyTest, TheReadoutCountsDownWhilePlayingAndTheEndIsAStopThatKeepsTheChoice)
{
    load();
    click(screen->buttonTimer()); // 15 min
    fake.timers.advance(minutes(3)); // stopped: the readout stays on the choice
    EXPECT_EQ(readout(), "15:00");
    click(screen->buttonStartStop());
    click(screen->buttonRecord()); // a take runs through the night
    fake.timers.advance(seconds(61));
    EXPECT_EQ(readout(), "13:59");
    fake.timers.advance(minutes(13) + seconds(59));
    EXPECT_EQ(readout(), "00:00");
    EXPECT_EQ(fake.masterFade.calls, (std::vector<std::string>{"fade:60000"}));
    EXPECT_EQ(screen->buttonStartStop()->currentTitle(), "STOP");
    fake.timers.advance(seconds(60));
    // Exactly what STOP leaves: title, lamp, the main sound and the noise stream off.
    EXPECT_FALSE(mm()->isPlaying());
    EXPECT_FALSE(mm()->noiseGenerator()->isPlaying());
    EXPECT_EQ(screen->buttonStartStop()->currentTitle(), "START");
    EXPECT_EQ(screen->imageLed()->imageName(), "led_off.png");
    fake.timers.advance(milliseconds(500));
    EXPECT_EQ(fake.masterFade.calls.back(), "cancel");
    // The choice stays, and the take goes on.
    EXPECT_EQ(readout(), "15:00");
    EXPECT_EQ(lamp(), "led_on.png");
    EXPECT_TRUE(mm()->isRecording());
    EXPECT_EQ(screen->buttonRecord()->currentTitle(), "STOP REC");
}

} // namespace
} // namespace uitest
