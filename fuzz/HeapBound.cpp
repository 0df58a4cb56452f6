// SPDX-License-Identifier: MIT
#include "fuzz/HeapBound.h"

// The hooks are the sanitizers': without one (a replay in a plain build) nothing is counted.
#if defined(__SANITIZE_ADDRESS__)
#define NOISEBED_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NOISEBED_HEAP_HOOKS 1
#endif
#endif
#ifdef NOISEBED_HEAP_HOOKS
#include <sanitizer/common_interface_defs.h>
// From the sanitizers' allocator interface, whose header GCC does not ship.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzz {

namespace {

// Plain values only: the hooks run inside malloc and must not allocate.
struct Count {
    const char* what = nullptr;
    size_t mostBytes = 0;
    size_t mostAllocations = 0;
    long long live = 0; // bytes, above the start (frees of older blocks make it negative)
    size_t peak = 0;
    size_t allocations = 0;
};

Count gCount;
thread_local bool tArmed = false;

#ifdef NOISEBED_HEAP_HOOKS
void report(const char* why, size_t size)
{
    tArmed = false;
    char line[256];
    std::snprintf(line, sizeof line, "noisebed fuzz: %s: %s (%zu bytes asked; bound %zu bytes, %zu allocations)",
                  gCount.what, why, size, gCount.mostBytes, gCount.mostAllocations);
    std::fprintf(stderr, "==%d== ERROR: %s\n", int(getpid()), line);
    __sanitizer_print_stack_trace();
    __sanitizer_report_error_summary(line);
    std::abort();
}

void onMalloc(const volatile void*, size_t size)
{
    if (!tArmed)
        return;
    ++gCount.allocations;
    gCount.live += static_cast<long long>(size);
    if (gCount.live > 0 && size_t(gCount.live) > gCount.peak)
        gCount.peak = size_t(gCount.live);
    if (gCount.allocations > gCount.mostAllocations)
        report("an allocation where none may be", size);
    if (gCount.peak > gCount.mostBytes)
        report("more heap than its bound", size);
}

void onFree(const volatile void* p)
{
    if (!tArmed || !p)
        return;
    gCount.live -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}
#endif

} // namespace

HeapBound::HeapBound(const char* what, size_t mostBytes, size_t mostAllocations)
{
#ifdef NOISEBED_HEAP_HOOKS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!installed) {
        std::fprintf(stderr, "noisebed fuzz: the malloc hooks could not be installed\n");
        std::abort();
    }
#endif
    gCount = Count {};
    gCount.what = what;
    gCount.mostBytes = mostBytes;
    gCount.mostAllocations = mostAllocations;
    tArmed = true;
}

HeapBound::~HeapBound()
{
    tArmed = false;
}

void HeapBound::stop()
{
    tArmed = false;
}

size_t HeapBound::peakBytes() const
{
    return gCount.peak;
}

size_t HeapBound::allocations() const
{
    return gCount.allocations;
}

} // namespace fuzz
