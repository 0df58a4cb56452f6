// SPDX-License-Identifier: MIT
#pragma once
// The process log: one line per call on stderr, stamped with the time and the
// process name. Most lines follow the house convention "<%s:%d> %@" (the
// method's full name, the source line, the message); a few are written bare.
// Tests swap the sink to read what was logged.
#include "platform/Format.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Receives each message as written, without the time stamp or process name.
using LogSink = std::function<void(const std::string&)>;

// Installs a sink; an empty one restores the stderr writer. Returns the previous sink.
LogSink setLogSink(LogSink sink);

// Writes one bare line: the message is the whole format.
void logMessage(const std::string& message);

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
