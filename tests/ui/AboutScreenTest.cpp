// SPDX-License-Identifier: MIT
// The about screen: each link opens its own address once; back closes it.
#include "ScreenFixture.h"

#include "ui/HXAboutViewController.h"

#include <QTest>

namespace uitest {
namespace {

class AboutScreenTest : public ScreenTest {};

// The about screen opens from buttonAbout on the main screen. For each link, a click must open
// exactly that address and nothing else, the address must begin with its scheme, and the about
// screen must stay shown. Back must close it and leave the main key at START.
TEST_F(AboutScreenTest, EachLinkOpensExactlyItsOwnAddressOnce)
{
    load();
    QTest::mouseClick(screen->view()->findChild<QAbstractButton*>("buttonAbout"), Qt::LeftButton);
    auto* about = dynamic_cast<HXAboutViewController*>(screen->presentedViewController());
    ASSERT_NE(about, nullptr);
    struct Link {
        const char* button;
        const char* address;
        const char* scheme;
    };
    const Link links[] = {
        {"buttonBlog", HXAboutLinks::kBlog, "https://"},
        {"buttonSoundcloud", HXAboutLinks::kSoundcloud, "http://"},
        {"buttonYoutube", HXAboutLinks::kYoutube, "http://"},
        {"buttonTwitter", HXAboutLinks::kTwitter, "https://"},
    };
    for (const Link& link : links) {
        SCOPED_TRACE(link.button);
        // Cleared per link so each check sees only the address from this click.
        fake.application.opened.clear();
        QAbstractButton* b = about->view()->findChild<QAbstractButton*>(link.button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(fake.application.opened, std::vector<std::string>{link.address});
        // rfind with position 0 looks only at the start, so a result of 0 means the address begins
        // with the scheme.
        EXPECT_EQ(std::string(link.address).rfind(link.scheme, 0), 0u);
        EXPECT_EQ(screen->presentedViewController(), about) << "the screen stays";
    }
    QTest::mouseClick(about->view()->findChild<QAbstractButton*>("buttonBack"), Qt::LeftButton);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(screen->buttonStartStop()->currentTitle(), "START");
}

// The controller is built on its own, without loading the screen; an empty address must reach
// nothing opened.
TEST_F(AboutScreenTest, AnAddressThatDoesNotParseOpensNothing)
{
    HXAboutViewController about("HXAboutViewController");
    about.openInBrowser("");
    EXPECT_TRUE(fake.application.opened.empty());
}

} // namespace
} // namespace uitest
