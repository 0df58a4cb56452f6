// SPDX-License-Identifier: MIT
#pragma once
// No desktop around an offline render: nothing to keep awake, nothing to open.
#include "platform/Application.h"

namespace platform::offline {

class OfflineApplication : public platform::Application {
public:
    int beginBackgroundTask() override { return 0; }
    bool openURL(const std::string&) override { return false; }
    void setIdleTimerDisabled(bool) override {}
};

} // namespace platform::offline
