// SPDX-License-Identifier: MIT
#include "fuzz/Fault.h"

// The sanitizers' report when there is one (the fuzz and sanitizer builds), stderr in a plain replay.
#if defined(__SANITIZE_ADDRESS__)
#define NOISEBED_SANITIZER_REPORT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NOISEBED_SANITIZER_REPORT 1
#endif
#endif
#ifdef NOISEBED_SANITIZER_REPORT
#include <sanitizer/common_interface_defs.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void fault(const std::string& what)
{
#ifdef NOISEBED_SANITIZER_REPORT
    __sanitizer_report_error_summary(("noisebed fuzz: " + what).c_str());
#else
    std::fprintf(stderr, "noisebed fuzz: %s\n", what.c_str());
#endif
    std::abort();
}

} // namespace fuzz
