// SPDX-License-Identifier: MIT
#pragma once
// The application delegate: when the application has finished launching it
// makes the one window, brings the media manager into existence before any
// screen, builds the main screen from its layout, shows it and keeps the
// screensaver off for as long as the program runs; the power policy keeps the
// machine from suspending under a running night and brings it through a sleep; the night journal
// keeps each LISTEN night's levels and takes for the NIGHT view. It owns the window and the
// main screen for the whole process. Nothing is paused, stopped or saved when
// the window is hidden or brought back.
#include "app/PowerPolicy.h"
#include "recorder/NightJournal.h"
#include "ui/kit/Window.h"
#include "ui/HXViewController.h"

#include <memory>

class HXAppDelegate {
public:
    HXAppDelegate();
    ~HXAppDelegate();
    HXAppDelegate(const HXAppDelegate&) = delete;
    HXAppDelegate& operator=(const HXAppDelegate&) = delete;

    // Builds the user interface; always answers true. Throws ui::LayoutError
    // when the main screen's layout is broken.
    bool applicationDidFinishLaunchingWithOptions();
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}

    ui::Window* window() const { return _window.get(); }
    void setWindow(std::unique_ptr<ui::Window> window) { _window = std::move(window); }
    HXViewController* viewController() const { return _viewController.get(); }
    void setViewController(std::unique_ptr<HXViewController> controller) { _viewController = std::move(controller); }

    // The one delegate of the running application (null before one exists).
    static HXAppDelegate* getAppDelegate();

private:
    std::unique_ptr<ui::Window> _window;
    std::unique_ptr<HXViewController> _viewController;
    std::unique_ptr<PowerPolicy> powerPolicy_;
    std::unique_ptr<NightJournal> nightJournal_;
};
