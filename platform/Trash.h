// SPDX-License-Identifier: MIT
#pragma once
// The desktop's Trash, as file managers use it: an entry moved there can be put
// back where it was. Entries are moved, never copied; a symbolic link goes
// itself, never what it points to.
#include "platform/Error.h"

#include <string>

namespace platform {

class Trash {
public:
    virtual ~Trash() = default;
    // Moves the entry at path into the Trash; true with *trashedPath set to where
    // it now lies, false with *error when no Trash can take it.
    virtual bool trashItemAtPath(const std::string& path, std::string* trashedPath, Error* error) = 0;
    // Moves a trashed entry back to originalPath and forgets it in the Trash;
    // never over an entry that exists there now.
    virtual bool restoreItem(const std::string& trashedPath, const std::string& originalPath, Error* error) = 0;
};

} // namespace platform
