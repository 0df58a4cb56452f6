// SPDX-License-Identifier: MIT
#pragma once
// Counts the allocations made through operator new while an AllocationCounter
// lives; the test binary that links AllocationCounter.cpp replaces the global
// operator new for that. Single-threaded use only.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    long count() const;
};
