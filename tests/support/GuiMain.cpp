// SPDX-License-Identifier: MIT
// The entry point of every gui test binary: widgets need a QApplication, and the
// tests run it offscreen unless told otherwise. The process leaves without
// static teardown, as the application does (the toolkit's audio backend can
// abort while it is torn down at exit).
#include "platform/ProcessExit.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
