// SPDX-License-Identifier: MIT
// The screens' tests need a QApplication (widgets), offscreen.
#include <QApplication>

#include <gtest/gtest.h>
#include "platform/ProcessExit.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
