// SPDX-License-Identifier: MIT
#pragma once
// What a screen throws when its layout file cannot serve it: the file is
// missing or unreadable, an outlet the screen needs is absent or of the wrong
// class, or a control names an action the screen does not have. A broken layout
// is a packaging fault, so it stops the program at start-up with a message that
// names the layout and the culprit, instead of a null pointer later.
#include <stdexcept>
#include <string>

namespace ui {

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ui
