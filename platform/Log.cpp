// SPDX-License-Identifier: MIT
#include "platform/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace platform {

namespace {

LogSink& sinkSlot()
{
    static LogSink sink;
    return sink;
}

const char* processName()
{
    return program_invocation_short_name;
}

void writeToStderr(const std::string& message)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // One fprintf per line keeps lines whole when several processes share stderr.
    std::fprintf(stderr, "%s.%03lld %s[%d] %s\n", stamp, static_cast<long long>(ms), processName(),
                 static_cast<int>(getpid()), message.c_str());
}

} // namespace

LogSink setLogSink(LogSink sink)
{
    LogSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

void logMessage(const std::string& message)
{
    if (sinkSlot())
        sinkSlot()(message);
    else
        writeToStderr(message);
}

std::string methodName(std::string_view pretty)
{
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
