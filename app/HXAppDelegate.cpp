// SPDX-License-Identifier: MIT
#include "app/HXAppDelegate.h"

#include "media/HXMM.h"
#include "platform/Services.h"

namespace {
HXAppDelegate* gDelegate = nullptr;
} // namespace

HXAppDelegate::HXAppDelegate()
{
    gDelegate = this;
}

HXAppDelegate::~HXAppDelegate()
{
    // The main screen goes first: it unregisters from the media manager and its
    // widgets leave the window before the window itself goes.
    _viewController.reset();
    _window.reset();
    powerPolicy_.reset();
    if (nightJournal_)
        HXMM::get()->recorderEngine()->setListenerObserver(nullptr);
    nightJournal_.reset();
    if (gDelegate == this)
        gDelegate = nullptr;
}

HXAppDelegate* HXAppDelegate::getAppDelegate()
{
    return gDelegate;
}

bool HXAppDelegate::applicationDidFinishLaunchingWithOptions()
{
    // 1. The window: a portrait window of the program's own proportions.
    setWindow(std::make_unique<ui::Window>(ui::Window::designSize()));
    // 2. The media manager and its engines exist before any screen.
    HXMM::get();
    powerPolicy_ = std::make_unique<PowerPolicy>(platform::services().power);
    nightJournal_ = std::make_unique<NightJournal>();
    HXMM::get()->recorderEngine()->setListenerObserver(nightJournal_.get());
    // 3. The main screen from its layout.
    setViewController(std::make_unique<HXViewController>(QStringLiteral("HXViewController")));
    // 4. Root of the window (this loads the view, which registers with the media manager).
    _window->setRootViewController(_viewController.get());
    // 5.
    _window->makeKeyAndVisible();
    // 6. The screen never dims on its own while the program runs.
    platform::services().application->setIdleTimerDisabled(true);
    // 7.
    return true;
}
