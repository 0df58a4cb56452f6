// SPDX-License-Identifier: MIT
// Start-up: the media manager exists before the main screen, the window opens at
// a size that fits the screen, the main screen is its root and shows,
// the screensaver is off, the power locks follow what runs.
#include "ScreenFixture.h"

#include "app/ApplicationIcon.h"
#include "app/HXAppDelegate.h"

#include <QScreen>
#include <QTest>

namespace uitest {
namespace {

class AppDelegateTest : public ScreenTest {
protected:
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

TEST_F(AppDelegateTest, LaunchBuildsTheWindowAroundTheMainScreen)
{
    HXAppDelegate delegate;
    EXPECT_EQ(HXAppDelegate::getAppDelegate(), &delegate);
    EXPECT_EQ(delegate.window(), nullptr);
    EXPECT_TRUE(delegate.applicationDidFinishLaunchingWithOptions());
    ASSERT_NE(delegate.window(), nullptr);
    // It opens at the layouts' size, or smaller to fit the screen's free area, and can be resized.
    const QSize available = delegate.window()->screen()->availableGeometry().size();
    EXPECT_EQ(delegate.window()->size(), ui::Window::fittedSize(QSize(360, 640), available));
    EXPECT_LE(delegate.window()->height(), available.height());
    EXPECT_NE(delegate.window()->minimumSize(), delegate.window()->maximumSize()) << "resizable";
    EXPECT_EQ(delegate.window()->rootViewController(), delegate.viewController());
    EXPECT_TRUE(delegate.window()->isVisible());
    EXPECT_TRUE(delegate.viewController()->isViewLoaded());
    EXPECT_EQ(HXMM::get()->delegate(), delegate.viewController());
    EXPECT_TRUE(fake.application.idleTimerDisabled);
    // The life-cycle callbacks change nothing.
    HXMM::get()->start();
    delegate.applicationWillResignActive();
    delegate.applicationDidEnterBackground();
    delegate.applicationWillEnterForeground();
    delegate.applicationDidBecomeActive();
    EXPECT_TRUE(HXMM::get()->isPlaying());
    EXPECT_TRUE(fake.application.idleTimerDisabled);
    EXPECT_EQ(delegate.viewController()->buttonStartStop()->currentTitle(), "STOP");
}

TEST_F(AppDelegateTest, TheWindowsPowerLocksFollowWhatRuns)
{
    HXAppDelegate delegate;
    delegate.applicationDidFinishLaunchingWithOptions();
    const platform::PowerLocks none {}, both {true, true};
    HXOldButton* startStop = delegate.viewController()->buttonStartStop();
    EXPECT_EQ(fake.power.held, none);
    EXPECT_NE(fake.power.listener, nullptr) << "the window hears of the machine's sleep";
    click(startStop);
    EXPECT_TRUE(HXMM::get()->isPlaying());
    EXPECT_EQ(fake.power.held, both);
    click(startStop);
    EXPECT_FALSE(HXMM::get()->isPlaying());
    EXPECT_EQ(fake.power.held, none);
    // A night's recording holds the machine awake too.
    HXMM::get()->startRecording();
    EXPECT_EQ(fake.power.held, both);
    HXMM::get()->stopRecording();
    EXPECT_EQ(fake.power.held, none);
}

TEST(ApplicationIconTest, TheWindowHasTheNoisebedIconFromTheBuildTree)
{
    // No icon theme here knows the program: the icon comes from the file the
    // build puts beside the resources, as when run from the build tree.
    const QIcon icon = app::applicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(256, 256));
}

} // namespace
} // namespace uitest
