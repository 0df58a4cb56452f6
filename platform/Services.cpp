// SPDX-License-Identifier: MIT
#include "platform/Services.h"

namespace platform {

namespace {
Services& slot()
{
    static Services installed;
    return installed;
}
} // namespace

const Services& services()
{
    return slot();
}

Services installServices(const Services& services)
{
    // Copied before overwriting, so the caller can reinstall the replaced set later, as
    // ScopedServices does.
    Services previous = slot();
    slot() = services;
    return previous;
}

} // namespace platform
