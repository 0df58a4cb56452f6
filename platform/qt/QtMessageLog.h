// SPDX-License-Identifier: MIT
#pragma once
// The toolkit's own messages (its warnings about a missing runtime folder, a
// plugin, a D-Bus name, and any qDebug) go where the process log goes
// (platform/Log.h), with the message's urgency, instead of straight to stderr.
// A fatal message is also written to stderr, whatever the route: it is the
// last the user hears of the process.
namespace platform::qt {

// Installs the handler for the whole process; call once, before the application object.
void routeQtMessagesToLog();

} // namespace platform::qt
