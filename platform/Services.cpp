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

void installServices(const Services& services)
{
    slot() = services;
}

} // namespace platform
