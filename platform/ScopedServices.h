// SPDX-License-Identifier: MIT
#pragma once
// Installs a set of platform services for as long as it lives and puts back the
// set it replaced when it goes, so sets nest (a test's fakes inside nothing, a
// render's set inside a test) and none outlives the objects it points to.
// Main thread only, like the engines that read the set.
#include "platform/Services.h"

namespace platform {

class ScopedServices {
public:
    explicit ScopedServices(const Services& services)
        : previous_(installServices(services))
    {
    }
    ~ScopedServices() { installServices(previous_); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

    const Services& previous() const { return previous_; }

private:
    Services previous_;
};

} // namespace platform
