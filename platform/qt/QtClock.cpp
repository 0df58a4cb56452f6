// SPDX-License-Identifier: MIT
#include "platform/qt/QtClock.h"

#include <QDateTime>
#include <QLocale>

namespace platform::qt {

std::string QtClock::stringFromNow(const std::string& pattern)
{
    // The C locale keeps the digits ASCII, so file names read the same everywhere.
    return QLocale::c().toString(QDateTime::currentDateTime(), QString::fromStdString(pattern)).toStdString();
}

std::string QtClock::stringFromSecondsAgo(const std::string& pattern, double secondsAgo)
{
    const QDateTime then = QDateTime::currentDateTime().addMSecs(-qint64(secondsAgo * 1000.0));
    return QLocale::c().toString(then, QString::fromStdString(pattern)).toStdString();
}

} // namespace platform::qt
