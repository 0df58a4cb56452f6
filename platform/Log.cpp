// SPDX-License-Identifier: MIT
#include "platform/Log.h"

// The journal's own fields say where a line comes from; the writer's file and line would be this file's.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <syslog.h>
#include <unistd.h>

namespace platform {

namespace {

// A function-local static, so the sink exists on first use whatever the order of static
// initialisation; it starts empty, which sends every line to the route.
LogSink& sinkSlot()
{
    static LogSink sink;
    return sink;
}

LogRoute& routeSlot()
{
    // Stays Stderr until setLogRoute or applyLogRouteVariable changes it.
    static LogRoute route = LogRoute::Stderr;
    return route;
}

const char* processName()
{
    // The GNU C library's program name without its directory, used both as the stderr stamp and as
    // the journal's identifier.
    return program_invocation_short_name;
}

void writeToStderr(const std::string& message)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // Only the milliseconds within the current second: 1234 ms past the epoch second gives 234,
    // and %03lld below prints 7 as "007".
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // localtime_r fills the caller's tm instead of a shared static buffer.
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // One fprintf per line keeps lines whole when several processes share stderr.
    std::fprintf(stderr, "%s.%03lld %s[%d] %s\n", stamp, static_cast<long long>(ms), processName(),
                 static_cast<int>(getpid()), message.c_str());
}

int syslogPriority(LogPriority priority)
{
    switch (priority) {
    case LogPriority::Debug: return LOG_DEBUG;
    case LogPriority::Info: return LOG_INFO;
    case LogPriority::Warning: return LOG_WARNING;
    case LogPriority::Error: return LOG_ERR;
    case LogPriority::Critical: return LOG_CRIT;
    }
    // Reached only for a value outside the enumerators; Info is also what the one-argument
    // logMessage uses.
    return LOG_INFO;
}

void writeToJournal(LogPriority priority, const std::string& message)
{
    // Without a journal (a container, a machine without systemd) the line is
    // dropped: it was never the terminal's, and --verbose shows it there.
    sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%d", syslogPriority(priority),
                    "SYSLOG_IDENTIFIER=%s", processName(), nullptr);
}

} // namespace

LogSink setLogSink(LogSink sink)
{
    // Moving the old sink out before storing the new one lets the caller get back the exact
    // callable it replaced.
    LogSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

void setLogRoute(LogRoute route)
{
    routeSlot() = route;
}

LogRoute logRoute()
{
    return routeSlot();
}

bool applyLogRouteVariable(const char* value)
{
    // Null and empty are accepted and leave the route alone.
    if (!value || !*value)
        return true;
    if (std::strcmp(value, "stderr") == 0) {
        // "stderr" only widens Journal to JournalAndStderr; Stderr and JournalAndStderr already
        // reach stderr and stay as they are.
        if (routeSlot() == LogRoute::Journal)
            routeSlot() = LogRoute::JournalAndStderr;
        return true;
    }
    if (std::strcmp(value, "journal") == 0) {
        // "journal" replaces any route, so JournalAndStderr also narrows to Journal.
        routeSlot() = LogRoute::Journal;
        return true;
    }
    return false;
}

void writeToLogRoute(LogPriority priority, const std::string& message)
{
    // Read once, so both tests see the same route; JournalAndStderr passes both and writes to the
    // journal first, then to stderr.
    const LogRoute route = routeSlot();
    if (route != LogRoute::Stderr)
        writeToJournal(priority, message);
    if (route != LogRoute::Journal)
        writeToStderr(message);
}

void logMessage(const std::string& message)
{
    logMessage(LogPriority::Info, message);
}

void logMessage(LogPriority priority, const std::string& message)
{
    // A non-empty sink takes every message in place of the route and never sees the priority.
    if (sinkSlot())
        sinkSlot()(message);
    else
        writeToLogRoute(priority, message);
}

std::string methodName(std::string_view pretty)
{
    // For "void Foo::bar(int) const", head becomes "void Foo::bar" and then "Foo::bar" after the
    // last space; without a '(' the whole text is kept.
    const size_t paren = pretty.find('(');
    std::string_view head = pretty.substr(0, paren);
    const size_t space = head.rfind(' ');
    if (space != std::string_view::npos)
        head = head.substr(space + 1);
    while (!head.empty() && (head.front() == '*' || head.front() == '&'))
        head.remove_prefix(1);
    return std::string(head);
}

} // namespace platform
