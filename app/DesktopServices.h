// SPDX-License-Identifier: MIT
#pragma once
// The desktop's set of platform services, assembled here and nowhere else: the
// Qt and libsndfile implementation of every service, installed for the engines
// while this object lives (the previous set comes back when it goes). Make it on
// the main thread after the QApplication (or QCoreApplication) exists; it must
// outlive the media manager.
#include "platform/ScopedServices.h"

#include <memory>

class DesktopServices {
public:
    DesktopServices();
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    platform::ScopedServices scope_;
};
