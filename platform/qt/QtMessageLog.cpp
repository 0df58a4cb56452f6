// SPDX-License-Identifier: MIT
#include "platform/qt/QtMessageLog.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace platform::qt {

namespace {

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Starting value for any message type the switch does not name.
    LogPriority priority = LogPriority::Info;
    switch (type) {
    case QtDebugMsg: priority = LogPriority::Debug; break;
    case QtInfoMsg: priority = LogPriority::Info; break;
    case QtWarningMsg: priority = LogPriority::Warning; break;
    case QtCriticalMsg: priority = LogPriority::Error; break;
    case QtFatalMsg: priority = LogPriority::Critical; break;
    }
    // The category ("qt.qpa.xcb") says which part of the toolkit speaks; the default one says nothing.
    std::string line;
    // A null category, or the toolkit's "default" one, adds no prefix; a warning from qt.qpa.xcb
    // becomes "qt.qpa.xcb: <text>".
    if (context.category && qstrcmp(context.category, "default") != 0)
        line = std::string(context.category) + ": ";
    line += text.toStdString();
    logMessage(priority, line);
    // On the journal route a fatal message is also printed to stderr and flushed, because the
    // toolkit aborts the process as soon as the handler returns.
    if (type == QtFatalMsg && logRoute() == LogRoute::Journal) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

} // namespace

void routeQtMessagesToLog()
{
    // Replaces the handler installed before; the previous one that the call returns is dropped.
    qInstallMessageHandler(handle);
}

} // namespace platform::qt
