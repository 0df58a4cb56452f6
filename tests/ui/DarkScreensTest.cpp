// SPDX-License-Identifier: MIT
// The screens that follow the desktop's light or dark preference, as drawn:
// the records list takes the scheme's colours and changes with it while it is
// open, the about screen's text stands out from whatever is behind it (its
// metal panel when dark) by 4.5:1 at its worst pixel, so does the NIGHT
// view's, and its picture is drawn in the scheme's colours; the main screen
// keeps its own look whichever the desktop prefers.
#include "ScreenFixture.h"

#include "recorder/NightDataWriter.h"
#include "ui/HXAboutViewController.h"
#include "ui/HXNightViewController.h"
#include "ui/HXRecordsViewController.h"
#include "ui/kit/ColorScheme.h"
#include "ui/kit/ImageView.h"

#include <QLabel>
#include <QMap>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace uitest {
namespace {

using ui::ColorScheme;
using Preference = ColorScheme::Preference;

class DarkScreensTest : public ScreenTest {
protected:
    ~DarkScreensTest() override { ColorScheme::shared()->setPreference(Preference::Unknown); }

    // The colour most of a label's glyph cores have: its fully opaque pixels, the label drawn on nothing.
    static QColor textColour(QLabel* label)
    {
        // The label is grabbed on its own, so every pixel outside the glyphs stays transparent.
        // Converting to ARGB32 lets qAlpha tell glyph cores apart from anti-aliased edges, and
        // gives pixel() exact QRgb values that can be counted.
        const QImage image = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts are keyed by exact colour. A label whose text is one flat colour therefore
        // gathers nearly all its opaque pixels under a single key.
        QMap<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    ++counts[image.pixel(x, y)];
        // The loop keeps the first colour, in ascending QRgb order, whose count is strictly larger
        // than any before it. With no opaque pixels at all, most stays 0 and best stays 0.
        QRgb best = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most)
                most = it.value(), best = it.key();
        // The threshold of 20 pixels catches a label that is empty or clipped. For such a label
        // the winning colour would come from a stray pixel rather than from text.
        EXPECT_GT(most, 20) << label->objectName().toStdString() << " draws hardly any text";
        return QColor::fromRgb(best);
    }

    // The lowest contrast of colour against any pixel of rect in image.
    static double worstContrast(const QImage& image, const QRect& rect, const QColor& colour)
    {
        // An empty rect leaves worst at its starting 21, which passes every threshold checked
        // below.
        double worst = 21;
        // QRect::bottom() and right() are the last row and column inside the rect, so both loops
        // run inclusive. Every pixel behind the label is compared, not just the pixels under its
        // glyphs.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                worst = std::min(worst, ColorScheme::contrastRatio(colour, image.pixelColor(x, y)));
        return worst;
    }
};

TEST_F(DarkScreensTest, TheRecordsListTakesTheSchemeAndChangesWithTheDesktop)
{
    // Two recordings give the list exactly two rows. Row 1 is therefore the last row, and the area
    // below it must be bare list background.
    for (const char* name : {"record_2015_03_07_09_00_00.wav", "record_2015_03_08_22_41_17.wav"})
        fake.files.touch(name);
    load();
    // The empty second argument opens the list with no current take.
    auto owned = std::make_unique<HXRecordsViewController>("HXRecordsViewController", "");
    HXRecordsViewController* records = owned.get();
    // The controller is handed over by move, so the raw pointer taken just before is the only way
    // back to it.
    screen->presentViewController(std::move(owned), false);
    ui::TableView* table = records->recordsTable();
    ASSERT_EQ(table->rowCount(), 2);
    // Each case pairs a desktop preference with the scheme the list must show. NoPreference is
    // expected to draw the dark scheme.
    struct Case {
        Preference preference;
        ColorScheme::Scheme scheme;
    };
    // The list stays open while the desktop changes its mind.
    const Case cases[] = {{Preference::PreferDark, ColorScheme::Scheme::Dark},
                          {Preference::PreferLight, ColorScheme::Scheme::Light},
                          {Preference::NoPreference, ColorScheme::Scheme::Dark}};
    for (const Case& c : cases) {
        // The preference is traced as an int so that a failure names the case.
        SCOPED_TRACE(int(c.preference));
        // The preference changes while the list stays presented. Passing the checks below requires
        // the open table to repaint in the new scheme without being reopened.
        ColorScheme::shared()->setPreference(c.preference);
        const ui::SchemeColors& colours = ColorScheme::colorsOf(c.scheme);
        // The grab is of the viewport, because rowRect gives coordinates in the viewport, not in
        // the table widget.
        const QImage image = table->viewport()->grab().toImage();
        const QRect row = table->rowRect(1);
        // The probe is inset 4 pixels from the row's top-left corner, which keeps it off the row's
        // edge.
        EXPECT_EQ(image.pixelColor(row.left() + 4, row.top() + 4), colours.surface);
        // The probe sits 20 pixels below the last row. The assert keeps it inside the grabbed
        // image, since a point past the image would not give a real colour.
        const QPoint below(row.center().x(), row.bottom() + 20);
        ASSERT_LT(below.y(), image.height());
        EXPECT_EQ(image.pixelColor(below), colours.background);
        // The row's text is drawn in the scheme's text colour.
        bool textSeen = false;
        // Only the left half of the row is scanned, stopping at the first pixel exactly equal to
        // the scheme's text colour. Anti-aliased edges never match exactly, so at least one solid
        // glyph pixel is needed.
        for (int x = row.left(); x < row.left() + row.width() / 2 && !textSeen; ++x)
            for (int y = row.top(); y <= row.bottom() && !textSeen; ++y)
                textSeen = image.pixelColor(x, y) == colours.text;
        EXPECT_TRUE(textSeen);
    }
}

TEST_F(DarkScreensTest, TheAboutTextStandsOutFromWhatIsBehindItInBothSchemes)
{
    load();
    // The slot is called directly with a null sender, which opens the about screen the way its
    // button would.
    screen->buttonAboutTouchedUp(nullptr);
    auto* about = dynamic_cast<HXAboutViewController*>(screen->presentedViewController());
    ASSERT_NE(about, nullptr);
    // Only the two explicit preferences are checked here.
    for (Preference preference : {Preference::PreferDark, Preference::PreferLight}) {
        ColorScheme::shared()->setPreference(preference);
        const bool dark = preference == Preference::PreferDark;
        // The panel must be shown only in the dark scheme.
        EXPECT_EQ(about->panel()->isVisible(), dark) << "the metal panel is the dark ground";
        for (QLabel* label : {about->labelTitle(), about->labelText()}) {
            // The text colour is taken from the label alone, before the label is hidden for the
            // ground grab.
            const QColor text = textColour(label);
            // Hiding the label means the grab below holds only what lies behind it. Showing it
            // again right after restores the screen for the next label and the next scheme.
            label->hide();
            const QImage ground = about->view()->grab().toImage();
            label->show();
            // For example, light text over a panel with one pale streak fails here, even if the
            // panel's average colour gives plenty of contrast.
            const double worst = worstContrast(ground, label->geometry(), text);
            // The measured ratio is printed on every run, so the margin above 4.5 can be seen even
            // when the test passes.
            std::printf("%s: about %s %s, worst %.2f:1\n", dark ? "dark" : "light",
                        qPrintable(label->objectName()), qPrintable(text.name()), worst);
            EXPECT_GE(worst, 4.5) << (dark ? "dark " : "light ") << label->objectName().toStdString();
        }
    }
}

TEST_F(DarkScreensTest, TheNightViewTakesTheSchemeAndItsTextStandsOutInBoth)
{
    NightData night;
    night.startMs = 1772920800000;
    night.utcOffsetSeconds = 3600;
    // There is one point per second for an hour. The first 5 seconds of every 300 get -200 and the
    // rest get -550, so s = 0..4 and 300..304 give -200 while s = 5..299 gives -550.
    for (uint32_t s = 0; s < 3600; ++s)
        night.points.push_back({s, int16_t(s % 300 < 5 ? -200 : -550), -560});
    night.takes.push_back({600000, 12000, -80, "record_2026_03_07_23_10_00.wav"});
    // The night file goes into the fake files root, beside the take it names.
    const std::string path = (fake.files.root / "night_2026_03_07_23_00_00.night").string();
    std::string why;
    // On failure, save returns false and fills why, which the assert then prints.
    ASSERT_TRUE(NightDataWriter::save(path, night, &why)) << why;
    load();
    // The view is given a list with the single night file just saved.
    auto owned = std::make_unique<HXNightViewController>("HXNightViewController", std::vector<std::string> {path});
    HXNightViewController* view = owned.get();
    screen->presentViewController(std::move(owned), false);
    ASSERT_EQ(view->timeline()->takeCount(), 1);
    view->timeline()->setCurrentTake(0); // the take's details under the picture
    // Every preference except PreferLight is expected to give the dark scheme, so NoPreference
    // counts as dark, as it does in the records list test.
    for (Preference preference : {Preference::PreferDark, Preference::PreferLight, Preference::NoPreference}) {
        ColorScheme::shared()->setPreference(preference);
        const bool dark = preference != Preference::PreferLight;
        const ui::SchemeColors& colours = ColorScheme::colorsOf(dark ? ColorScheme::Scheme::Dark : ColorScheme::Scheme::Light);
        const QImage picture = view->timeline()->grab().toImage();
        // A pixel 2 pixels in from the corner is expected to be the plain surface colour.
        EXPECT_EQ(picture.pixelColor(2, 2), colours.surface);
        bool axisSeen = false, levelSeen = false;
        // The whole picture is scanned. Each flag latches once a pixel exactly matches its colour.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                axisSeen = axisSeen || picture.pixelColor(x, y) == colours.secondaryText;
                levelSeen = levelSeen || picture.pixelColor(x, y) == colours.level;
            }
        EXPECT_TRUE(axisSeen) << "the clock and the decibels in the scheme's caption colour";
        EXPECT_TRUE(levelSeen) << "the level in the scheme's level colour";
        // The picture's captions are drawn on its surface only.
        EXPECT_GE(ColorScheme::contrastRatio(colours.secondaryText, colours.surface), 4.5);
        // The labels are measured with the same hide, grab and show steps used on the about
        // screen, here against the night view's own background.
        for (QLabel* label : {view->labelNight(), view->labelTake()}) {
            const QColor text = textColour(label);
            label->hide();
            const QImage ground = view->view()->grab().toImage();
            label->show();
            const double worst = worstContrast(ground, label->geometry(), text);
            std::printf("%s: night %s %s, worst %.2f:1\n", dark ? "dark" : "light", qPrintable(label->objectName()),
                        qPrintable(text.name()), worst);
            EXPECT_GE(worst, 4.5) << (dark ? "dark " : "light ") << label->objectName().toStdString();
        }
    }
}

TEST_F(DarkScreensTest, TheMainScreenKeepsItsLookWhateverTheDesktopPrefers)
{
    load();
    // The window is set to its design size, so both grabs lay the screen out at the size it is
    // drawn for.
    window.resize(ui::Window::designSize());
    ColorScheme::shared()->setPreference(Preference::PreferDark);
    // The main screen is grabbed once under each preference.
    const QImage dark = screen->view()->grab().toImage();
    ColorScheme::shared()->setPreference(Preference::PreferLight);
    const QImage light = screen->view()->grab().toImage();
    // The whole images are compared, so a single pixel that follows the scheme makes the test
    // fail.
    EXPECT_EQ(dark, light);
}

} // namespace
} // namespace uitest
