// SPDX-License-Identifier: MIT
// The screens' two colour schemes: every text colour on every surface it is
// drawn on reaches 4.5:1 (WCAG 2) in both, the contrast measure itself agrees
// with known figures, and the desktop's answer (or, without one, the palette)
// picks the scheme.
#include "ui/kit/ColorScheme.h"

#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using ui::ColorScheme;
using Scheme = ColorScheme::Scheme;
using Preference = ColorScheme::Preference;

TEST(ColorSchemeTest, ContrastRatioMatchesKnownFigures)
{
    struct Case {
        QColor a, b;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), 1.0},
        {QColor(0xff, 0x00, 0x00), Qt::white, 4.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ColorScheme::contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " on "
                                                                         << c.b.name().toStdString();
}

TEST(ColorSchemeTest, EveryTextReachesFourAndAHalfToOneOnEverySurfaceInBothSchemes)
{
    // Every text colour is checked on each surface it is drawn on, in both schemes, against 4.5:1.
    for (Scheme scheme : {Scheme::Dark, Scheme::Light}) {
        const ui::SchemeColors& c = ColorScheme::colorsOf(scheme);
        const char* schemeName = scheme == Scheme::Dark ? "dark" : "light";
        struct Pair {
            const char* name;
            QColor text, ground;
        };
        const Pair pairs[] = {
            {"text on background", c.text, c.background},
            {"text on surface", c.text, c.surface},
            {"text on pressed", c.text, c.pressed},
            {"secondary text on background", c.secondaryText, c.background},
            {"secondary text on surface", c.secondaryText, c.surface},
            {"secondary text on pressed", c.secondaryText, c.pressed},
            {"accent on background", c.accent, c.background},
            {"accent on surface", c.accent, c.surface},
            {"text on destructive", c.onDestructive, c.destructive},
        };
        for (const Pair& p : pairs) {
            const double ratio = ColorScheme::contrastRatio(p.text, p.ground);
            // Printed so the actual ratios show in the log even when every check passes.
            std::printf("%s: %s %.2f:1\n", schemeName, p.name, ratio);
            EXPECT_GE(ratio, 4.5) << schemeName << ": " << p.name;
        }
        // Marks that are not text (strips, the night's level line) still stand out: 3:1 for graphics.
        EXPECT_GE(ColorScheme::contrastRatio(c.level, c.surface), 3.0) << schemeName;
        EXPECT_GE(ColorScheme::contrastRatio(c.level, c.background), 3.0) << schemeName;
    }
}

// 1 and 0 both give dark even with a light palette, and 2 gives light even with a dark one. Only
// -1, and an out-of-range 7, leave the choice to the palette.
TEST(ColorSchemeTest, TheDesktopsAnswerPicksTheSchemeAndThePaletteDecidesWithoutOne)
{
    // The palettes are built from a button and a window colour; only how light they are matters
    // here.
    const QPalette darkPalette(QColor(0x30, 0x30, 0x30), QColor(0x20, 0x20, 0x20));
    const QPalette lightPalette(QColor(0xe0, 0xe0, 0xe0), QColor(0xf0, 0xf0, 0xf0));
    struct Case {
        int value;
        const QPalette& palette;
        Scheme scheme;
    };
    const Case cases[] = {
        {1, lightPalette, Scheme::Dark},  // prefers dark
        {0, lightPalette, Scheme::Dark},  // says nothing
        {2, darkPalette, Scheme::Light},  // prefers light
        {-1, lightPalette, Scheme::Light}, // no answer: the palette
        {-1, darkPalette, Scheme::Dark},
        {7, lightPalette, Scheme::Light}, // an answer from outside the range is no answer
        {7, darkPalette, Scheme::Dark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorScheme::schemeFor(ColorScheme::preferenceFromValue(c.value), c.palette), c.scheme)
            << "value " << c.value;
}

TEST(ColorSchemeTest, ChangedIsSentOnlyWhenTheSchemeChanges)
{
    // The scheme is one shared object, so it is first set to PreferDark to start from a known
    // state. The spy is made after that call, so the call is not counted.
    ColorScheme* scheme = ColorScheme::shared();
    scheme->setPreference(Preference::PreferDark);
    QSignalSpy changed(scheme, &ColorScheme::changed);
    // NoPreference keeps dark, so the scheme does not change and nothing must be sent.
    scheme->setPreference(Preference::NoPreference);
    EXPECT_EQ(changed.count(), 0) << "dark either way";
    scheme->setPreference(Preference::PreferLight);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(scheme->scheme(), Scheme::Light);
    EXPECT_EQ(scheme->colors().background, ColorScheme::colorsOf(Scheme::Light).background);
    scheme->setPreference(Preference::PreferDark);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(scheme->isDark());
    // The last call sets the preference to Unknown, so the shared object does not keep PreferDark
    // after this test.
    scheme->setPreference(Preference::Unknown);
}

} // namespace
