// SPDX-License-Identifier: MIT
// What a screen reader is told, read through Qt's accessibility interfaces:
// the window as a window named "noisebed", every key's name and state (its
// lamp, or LISTEN's own words), the balance slider's name and value, and each
// take's row, spoken in words.
#include "ScreenFixture.h"

#include "ui/HXRecordsViewController.h"
#include "ui/TakeStripCache.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

namespace uitest {
namespace {

// seconds of silence as the recorder writes it: 8000 Hz stereo 16-bit behind a 44-byte header.
std::string silentTake(std::uint32_t seconds)
{
    // 8000 frames a second, two channels, two bytes each: 32000 bytes a second, so 12 s is 384000
    // bytes.
    const std::uint32_t data = seconds * 32000;
    std::string out;
    // Little-endian writers, as the header stores its numbers.
    auto u32 = [&out](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i))); };
    auto u16 = [&out](std::uint16_t v) { out.push_back(char(v)); out.push_back(char(v >> 8)); };
    out += "RIFF";
    // The RIFF size counts everything after its own 8 bytes: 44 - 8 = 36 header bytes, plus the
    // data.
    u32(36 + data);
    out += "WAVEfmt ";
    // PCM (format 1), 2 channels, 8000 Hz, 32000 bytes a second, 4 bytes a frame, 16 bits a
    // sample.
    u32(16), u16(1), u16(2), u32(8000), u32(32000), u16(4), u16(16);
    out += "data";
    u32(data);
    return out + std::string(data, '\0');
}

class AccessibilityTest : public ScreenTest {
protected:
    static QAccessibleInterface* of(QObject* o) { return QAccessible::queryAccessibleInterface(o); }
    static QString name(QObject* o) { return of(o)->text(QAccessible::Name); }
    // A key's state is read from its accessible description.
    static QString state(QObject* o) { return of(o)->text(QAccessible::Description); }
};

// Each key starts off with its off name and state. Its model action is called directly, not
// clicked, and the key must then report its on name and state. Each case leaves its mode running
// before the next case starts.
TEST_F(AccessibilityTest, KeysAreNamedByTitleWithTheirLampAsTheirState)
{
    load();
    struct Case {
        HXOldButton* key;
        std::function<void()> on;
        const char* offName;
        const char* offState;
        const char* onName;
        const char* onState;
    };
    const Case cases[] = {
        {screen->buttonStartStop(), [this] { mm()->start(); }, "START", "stopped", "STOP", "playing"},
        {screen->buttonRecord(), [this] { mm()->startRecording(); }, "RECORD", "not recording", "STOP REC", "recording"},
        {screen->buttonListen(), [this] { mm()->startListening(); }, "LISTEN", "not listening", "STOP LISTEN",
         "listening"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offName);
        EXPECT_EQ(of(c.key)->role(), QAccessible::Button);
        EXPECT_EQ(name(c.key), c.offName);
        EXPECT_EQ(state(c.key), c.offState);
        c.on();
        EXPECT_EQ(name(c.key), c.onName);
        EXPECT_EQ(state(c.key), c.onState);
    }
    // LISTEN's lamp blinks while it keeps a take: the key still says it listens.
    screen->ledListen()->setImageName(QStringLiteral("led_off.png"));
    EXPECT_EQ(state(screen->buttonListen()), "listening");
    mm()->stopListening();
    EXPECT_EQ(state(screen->buttonListen()), "not listening");
    mm()->stopAll();
    // The take has to finish before playback's state and enabled flag are checked.
    finishTake();
    EXPECT_EQ(state(screen->buttonStartStop()), "stopped");
    EXPECT_EQ(name(screen->buttonPlayback()), "PLAYBACK");
    EXPECT_EQ(state(screen->buttonPlayback()), "stopped");
    EXPECT_FALSE(of(screen->buttonPlayback())->state().disabled) << "the first take made Playback usable";
}

TEST_F(AccessibilityTest, TheWindowIsAWindowNamedNoisebed)
{
    load();
    QAccessibleInterface* w = of(&window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->role(), QAccessible::Window) << "a plain widget is a client, which AT-SPI calls a filler";
    EXPECT_EQ(w->text(QAccessible::Name), "noisebed");
    EXPECT_GE(w->indexOfChild(of(screen->view())), 0) << "the screen is read inside the window";
}

TEST_F(AccessibilityTest, TheSliderIsTheBalanceWithItsValue)
{
    load();
    QAccessibleInterface* slider = of(screen->sliderVol());
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), "balance, noise to samples");
    ASSERT_NE(slider->valueInterface(), nullptr);
    screen->sliderVol()->setValue(0.4f);
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 40);
    EXPECT_EQ(slider->valueInterface()->minimumValue().toInt(), -100);
    EXPECT_EQ(slider->valueInterface()->maximumValue().toInt(), 100);
}

// Two takes with date names and one file whose name is not in that form and whose content is only
// "RIFF". The records screen opens with the first take selected. Rows are read first at once and
// then again after the length worker is done.
TEST_F(AccessibilityTest, RowsSayTheTakesTimeDateLengthAndWhetherItIsSelected)
{
    fake.files.touch("record_2015_03_07_14_05_09.wav", silentTake(12));
    fake.files.touch("record_2015_03_08_22_41_17.wav", silentTake(61));
    fake.files.touch("take_a_b_c_d_e_f", "RIFF");
    load();
    auto records = std::make_unique<HXRecordsViewController>("HXRecordsViewController",
                                                              "/x/record_2015_03_07_14_05_09.wav");
    HXRecordsViewController* raw = records.get();
    screen->presentViewController(std::move(records), false);
    ui::TableView* table = raw->recordsTable();
    // The lengths are read from the files' headers on a worker once the rows are asked for; a file that is not
    // sound has none.
    const QStringList expected = {"take of d:e:f, a/b/c", "take of 22:41:17, 8 March 2015, 1 minute 1 second",
                                  "take of 14:05:09, 7 March 2015, 12 seconds, selected"};
    QAccessibleInterface* list = of(table);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    ASSERT_EQ(list->tableInterface()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        // Only the first 20 characters are compared before the lengths arrive. That is "take of
        // 22:41:17, 8 " for the second row and the whole "take of d:e:f, a/b/c" for the first.
        EXPECT_TRUE(cell->text(QAccessible::Name).startsWith(expected[row].left(20))) << "the row is read at once";
    }
    TakeStripCache::shared()->waitForDone();
    // Delivers events posted back from the worker, so the rows hold their lengths before they are
    // read again.
    QCoreApplication::sendPostedEvents();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), expected[row]);
    }
}

} // namespace
} // namespace uitest
