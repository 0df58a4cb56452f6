// SPDX-License-Identifier: MIT
#include "fuzz/Fault.h"

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>

namespace fuzz {

void fault(const std::string& what)
{
    __sanitizer_report_error_summary(("noisebed fuzz: " + what).c_str());
    std::abort();
}

} // namespace fuzz
