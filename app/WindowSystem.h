// SPDX-License-Identifier: MIT
#pragma once
// WindowSystem: the windowing system the window will open on, found before the
// toolkit is started. The toolkit aborts the whole process when it cannot reach
// its display; asked first, noisebed can say in its own words what is wrong and
// where to go instead. A connection is tried, not merely the variables read: a
// DISPLAY that names a server that is not running is no display.
#include <string>

namespace app {

struct WindowSystem {
    // The toolkit's platform to use ("xcb", "wayland", or whatever
    // QT_QPA_PLATFORM names); empty when there is none.
    std::string platform;
    // Why no window can be opened, on one line; empty when one can.
    std::string problem;

    static WindowSystem find();
};

} // namespace app
