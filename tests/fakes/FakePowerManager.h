// SPDX-License-Identifier: MIT
#pragma once
// A power manager that grants every lock, remembers each change of the locks
// held, and lets the test announce the machine's sleep and wake-up.
#include "platform/PowerManager.h"

#include <vector>

namespace fakes {

class FakePowerManager : public platform::PowerManager {
public:
    void setLocks(const platform::PowerLocks& locks) override;
    platform::PowerLocks locks() const override { return held; }
    void setListener(platform::PowerListener* l) override { listener = l; }

    // What logind's PrepareForSleep(true) and PrepareForSleep(false) bring.
    void sleep();
    void wake();

    platform::PowerLocks held;
    std::vector<platform::PowerLocks> changes; // every set of locks held, in order
    platform::PowerListener* listener = nullptr;
};

} // namespace fakes
