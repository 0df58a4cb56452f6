// SPDX-License-Identifier: MIT
#pragma once
// fuzz::HeapBound: the heap one input may cost, checked while it runs. From
// construction to destruction it counts what the calling thread allocates and
// frees (through the sanitizers' malloc hooks, so every malloc and operator new
// is seen, in libsndfile and libsoxr too) and stops the run at the allocation
// that passes the bound, with the stack that made it: a header that promises a
// billion frames must not become a billion-frame buffer. With a bound of zero
// allocations it checks a path that promises to allocate nothing at all (a
// per-buffer path). One at a time per process; the fuzzers are single-threaded.
// Counted where a sanitizer's hooks are (the fuzz build, the sanitizer build);
// a replay in a plain build checks everything else and counts nothing.
#include <cstddef>
#include <cstdint>

namespace fuzz {

class HeapBound {
public:
    // what: the reader, for the report; mostBytes: the most heap live at once
    // above what was live at construction; mostAllocations: how many calls to
    // malloc or new may happen meanwhile.
    HeapBound(const char* what, size_t mostBytes, size_t mostAllocations = SIZE_MAX);
    ~HeapBound();
    HeapBound(const HeapBound&) = delete;
    HeapBound& operator=(const HeapBound&) = delete;

    // Ends the counting early: a fault's report may allocate.
    static void stop();

    // The most heap live at once above the start, so far.
    size_t peakBytes() const;
    size_t allocations() const;
};

} // namespace fuzz
