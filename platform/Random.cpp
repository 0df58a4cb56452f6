// SPDX-License-Identifier: MIT
#include "platform/Random.h"

#include <cerrno>
#include <sys/random.h>

namespace platform {

namespace {

RandomSource& sourceSlot()
{
    static RandomSource source;
    return source;
}

uint32_t fromSystem()
{
    uint32_t value = 0;
    // getrandom() on a 4-byte request never returns short once the pool is seeded;
    // retry only on a signal.
    while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        if (errno != EINTR)
            break;
    }
    return value;
}

} // namespace

uint32_t arc4random()
{
    return sourceSlot() ? sourceSlot()() : fromSystem();
}

RandomSource setRandomSource(RandomSource source)
{
    RandomSource previous = std::move(sourceSlot());
    sourceSlot() = std::move(source);
    return previous;
}

} // namespace platform
