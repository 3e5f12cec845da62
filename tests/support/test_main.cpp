#include "app/common/regex_jit.h"
#include "tests/support/real_pointer_filter.h"
#include "tests/support/web_service_guard.h"

#include <QApplication>
#include <QThreadPool>

#include <gmock/gmock.h>

#include <cstdio>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

int main(int argc, char** argv) {
    // Widgets need a platform; tests never want a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the product's programs do: the code under test runs as it does there.
    vantrel::keepRegexJitOffOnWindows();
    int result = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
        QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
        ::testing::InitGoogleMock(&argc, argv);
        // No test reaches the web service the build is configured with (a speed test posted from a
        // test would land on the real leaderboard).
        vantrel::testing::guardConfiguredWebService();
#ifdef _WIN32
        // Under Wine the display's pointer rests wherever it was left, over whichever window opens there.
        vantrel::testing::RealPointerFilter realPointerFilter;
        app.installEventFilter(&realPointerFilter);
#endif
        result = RUN_ALL_TESTS();
        // Bounded: a pool thread stuck in a system call must not keep the program from ending.
        QThreadPool::globalInstance()->waitForDone(10000);
    }
#ifdef _WIN32
    // Under Wine a test program that ran work on Qt's thread pool often never ends: its last thread
    // waits forever inside the C++ runtime library's unload. The results are printed and every object
    // of the test is gone by now, so the program ends here, before the libraries unload.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
#endif
    return result;
}
