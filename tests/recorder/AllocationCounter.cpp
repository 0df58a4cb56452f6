// SPDX-License-Identifier: MIT
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations {0};
std::atomic<bool> gCounting {false};
} // namespace

AllocationCounter::AllocationCounter()
{
    // Zeroed first, so count() reports only allocations made since this counter was built.
    gAllocations = 0;
    gCounting = true;
}

AllocationCounter::~AllocationCounter()
{
    gCounting = false;
}

long AllocationCounter::count() const
{
    return gAllocations;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    // Each call counts once, whatever its size.
    if (gCounting)
        ++gAllocations;
    // A zero-byte request asks malloc for one byte, so a distinct non-null pointer can come back.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    // Both deletes call free, matching the malloc above.
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
