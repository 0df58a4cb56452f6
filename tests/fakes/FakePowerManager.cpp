// SPDX-License-Identifier: MIT
#include "FakePowerManager.h"

namespace fakes {

void FakePowerManager::setLocks(const platform::PowerLocks& locks)
{
    // Setting locks equal to those already held adds nothing to changes, so it lists only real
    // transitions; a first call with the default locks records nothing.
    if (locks == held)
        return;
    held = locks;
    changes.push_back(locks);
}

void FakePowerManager::sleep()
{
    if (listener)
        listener->systemWillSleep();
}

void FakePowerManager::wake()
{
    if (listener)
        listener->systemDidWake();
}

} // namespace fakes
