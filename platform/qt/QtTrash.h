// SPDX-License-Identifier: MIT
#pragma once
// The freedesktop.org Trash, as the desktop's file managers keep it: the file
// goes to $XDG_DATA_HOME/Trash/files (or the Trash of the file's own volume)
// beside an info/<name>.trashinfo that records where it came from and when, so
// any file manager can list and restore it. Putting an entry back moves it and
// removes its info. Main thread; no state of its own.
#include "platform/Trash.h"

namespace platform::qt {

class QtTrash : public platform::Trash {
public:
    bool trashItemAtPath(const std::string& path, std::string* trashedPath, platform::Error* error) override;
    bool restoreItem(const std::string& trashedPath, const std::string& originalPath, platform::Error* error) override;
};

} // namespace platform::qt
