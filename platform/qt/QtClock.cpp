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

} // namespace platform::qt
