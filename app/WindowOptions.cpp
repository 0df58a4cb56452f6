// SPDX-License-Identifier: MIT
#include "app/WindowOptions.h"

#include "app/CommandParser.h"

namespace app {

void WindowOptions::declare(CommandParser& parser)
{
    (void)parser;
}

std::optional<WindowOptions> WindowOptions::read(const CommandParser& parser)
{
    (void)parser;
    return WindowOptions{};
}

} // namespace app
