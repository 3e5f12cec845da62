#include <gtest/gtest.h>

#include <QApplication>

#include "app/common/regex_jit.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // As the runner itself does, before anything can compile a pattern.
    vantrel::keepRegexJitOffOnWindows();
    // On Windows the runner's window must be a real Win32 window: the platform CTest gives ("windows").
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
