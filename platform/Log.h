// SPDX-License-Identifier: MIT
#pragma once
// The process log: one line per call. Most lines follow the house convention
// "<%s:%d> %@" (the method's full name, the source line, the message); a few
// are written bare.
//
// Where a line goes is the route, chosen once by the program at its start: the
// systemd journal (a command, whose terminal shows its own output and nothing
// else), the journal and stderr (the window, and a command run with --verbose),
// or stderr alone (the default, for tests and tools, which keep out of the
// user's journal). On stderr a line is stamped with the time and the process
// name; in the journal it is a message of the process with a priority. Tests
// swap the sink to read what was logged. Called on the main thread.
#include "platform/Format.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Receives each message as written, without the time stamp or process name.
using LogSink = std::function<void(const std::string&)>;

enum class LogRoute { Stderr, Journal, JournalAndStderr };
// How urgent a line is to the journal. The engines' own lines are Info.
enum class LogPriority { Debug, Info, Warning, Error, Critical };

void setLogRoute(LogRoute route);
LogRoute logRoute();

// The environment's say (NOISEBED_LOG): "stderr" adds stderr to the route,
// "journal" keeps to the journal; unset or empty changes nothing. False for any
// other value, leaving the route as it was.
bool applyLogRouteVariable(const char* value);

// Writes one line where the route says, past any sink (a sink that keeps some
// lines for itself hands the others on with this).
void writeToLogRoute(LogPriority priority, const std::string& message);

// Installs a sink; an empty one restores the stderr writer. Returns the previous sink.
LogSink setLogSink(LogSink sink);

// Writes one bare line: the message is the whole format.
void logMessage(const std::string& message);
void logMessage(LogPriority priority, const std::string& message);

// "ret Class::method(args) const" -> "Class::method"
std::string methodName(std::string_view prettyFunction);

template <typename... Args>
void NSLog(std::string_view fmt, const Args&... args)
{
    logMessage(stringWithFormat(fmt, args...));
}

template <typename... Args>
void logConvention(std::string_view prettyFunction, int line, std::string_view fmt, const Args&... args)
{
    logMessage(stringWithFormat("<%s:%d> %@", methodName(prettyFunction), line, stringWithFormat(fmt, args...)));
}

} // namespace platform

// The usual log line: method, source line and a formatted message.
#define HXLog(...) ::platform::logConvention(__PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
