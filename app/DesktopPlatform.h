// SPDX-License-Identifier: MIT
#pragma once
// The one place the desktop's backends are chosen: constructing a DesktopPlatform
// makes the Qt and libsndfile implementation of every platform service and
// installs them for the engines; destroying it takes them out again. It must be
// made on the main thread after the QApplication (or QCoreApplication) exists,
// and must outlive the media manager.
#include "platform/Services.h"

#include <memory>

class DesktopPlatform {
public:
    DesktopPlatform();
    ~DesktopPlatform();
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    platform::Services previous_;
};
