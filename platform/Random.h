// SPDX-License-Identifier: MIT
#pragma once
// The process's source of uniform 32-bit random numbers. By default it draws from
// the operating system; tests install a deterministic source instead.
#include <cstdint>
#include <functional>

namespace platform {

using RandomSource = std::function<uint32_t()>;

// A uniformly distributed unsigned 32-bit number.
uint32_t arc4random();

// Replaces the source; an empty one restores the operating system's. Returns the previous one.
RandomSource setRandomSource(RandomSource source);

} // namespace platform
