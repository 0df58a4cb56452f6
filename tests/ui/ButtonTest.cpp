// SPDX-License-Identifier: MIT
// The hardware-style button's two looks, its titles per state and its enabled flag.
#include "FakePlatform.h"
#include "ui/HXOldButton.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both Normal and Disabled titles must be opaque and equal to the grey within 0.002 per channel.
// The shadow must have the given colour and sit at offset (1, 1).
void expectLook(const HXOldButton& b, double grey, QColor shadow)
{
    for (auto state : {HXOldButton::Normal, HXOldButton::Disabled}) {
        const QColor c = b.titleColorForState(state);
        EXPECT_NEAR(c.redF(), grey, 0.002);
        EXPECT_NEAR(c.greenF(), grey, 0.002);
        EXPECT_NEAR(c.blueF(), grey, 0.002);
        EXPECT_EQ(c.alphaF(), 1.0);
    }
    EXPECT_EQ(b.titleShadowColor(), shadow);
    EXPECT_EQ(b.titleShadowOffset(), QPointF(1.0, 1.0));
}

// A new button has a 0.9 grey title over a black shadow; deactivating it keeps that look.
TEST(HXOldButtonTest, AFreshButtonHasTheNiceLookInNormalAndDisabledStates)
{
    HXOldButton button;
    expectLook(button, 0.9, Qt::black);
    button.setActive(false);
    expectLook(button, 0.9, Qt::black); // disabled keeps the light title
}

// The inactive look is a dark 0.1 title over a white shadow, and setNiceLook restores the light
// one.
TEST(HXOldButtonTest, TheInactiveLookIsDarkWithAWhiteShadowAndTheNiceLookComesBack)
{
    HXOldButton button;
    button.setInactiveLook();
    expectLook(button, 0.1, Qt::white);
    button.setNiceLook();
    expectLook(button, 0.9, Qt::black);
}

// One title set for all states must also be returned for Highlighted. Holding the button down must
// make it Highlighted, and deactivating it must make it Disabled. The title, including text(),
// must stay the same through both.
TEST(HXOldButtonTest, TitleForDefStatesShowsInEveryStateIncludingHeldDown)
{
    HXOldButton button;
    button.resize(200, 60);
    button.setTitlesForDefStates("STOP REC");
    EXPECT_EQ(button.titleForState(HXOldButton::Normal), "STOP REC");
    EXPECT_EQ(button.titleForState(HXOldButton::Disabled), "STOP REC");
    EXPECT_EQ(button.titleForState(HXOldButton::Highlighted), "STOP REC"); // falls back to normal
    button.setDown(true);
    EXPECT_EQ(button.currentState(), HXOldButton::Highlighted);
    EXPECT_EQ(button.currentTitle(), "STOP REC");
    button.setDown(false);
    button.setActive(false);
    EXPECT_EQ(button.currentState(), HXOldButton::Disabled);
    EXPECT_EQ(button.currentTitle(), "STOP REC");
    EXPECT_EQ(button.text(), "STOP REC");
}

// A deactivated button takes no click and stays disabled with its title and light look. Once
// active again, one click must count once.
TEST(HXOldButtonTest, SetActiveSwitchesTouchesWithoutTouchingTitleOrColours)
{
    HXOldButton button;
    button.resize(200, 60);
    button.show();
    button.setTitlesForDefStates("RECORD");
    QSignalSpy clicks(&button, &QAbstractButton::clicked);

    button.setActive(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.currentTitle(), "RECORD");
    expectLook(button, 0.9, Qt::black);

    button.setActive(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(HXOldButtonTest, PaintsWithoutArtworkAndWithTheLayoutsArtworkNames)
{
    // The fake platform's resources have no pictures, so the button must paint even with a missing
    // image.
    fakes::FakePlatform fake; // resources that hold no picture
    HXOldButton button;
    button.resize(120, 40);
    button.setTitlesForDefStates("START");
    button.setBackgroundImage("no-such-image.png");
    // The missing image's name is kept as given, and grabbing the button still yields a picture.
    EXPECT_EQ(button.backgroundImage(), "no-such-image.png");
    const QImage picture = button.grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

} // namespace
