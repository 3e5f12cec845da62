/*
 * Checks that work handed to the priority helpers runs at a lowered priority on the calling
 * thread, and that the caller's own priority is back once the call returns or throws. The tests
 * read the priority before, inside and after the work and compare the readings, so they hold
 * whatever priority the test runner started with.
 */
#include "app/platform/thread_priority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vantrel::platform {
namespace {

#ifdef _WIN32
int currentPriority() {
    return ::GetThreadPriority(::GetCurrentThread());
}
#else
// The calling thread's own nice value (Linux keeps one per thread).
int currentPriority() {
    errno = 0;
    // Passing the thread id rather than 0 names exactly this thread's entry.
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}
#endif

TEST(ThreadPriority, WorkRunsBelowTheCallersPriorityAndTheCallerKeepsItsOwn) {
    const int before = currentPriority();
    int during = before;
    const int answer = belowNormalPriority([&during] {
        during = currentPriority();
        return 42;
    });
    EXPECT_EQ(answer, 42);
#ifdef _WIN32
    EXPECT_EQ(during, THREAD_PRIORITY_BELOW_NORMAL);
#else
    // A higher nice value is a lower priority; a thread already at the lowest stays there.
    EXPECT_EQ(during, std::min(before + kBelowNormalNiceStep, 19));
#endif
    EXPECT_EQ(currentPriority(), before);
}

TEST(ThreadPriority, SecondCallIsLoweredFromTheCallersPriorityNotFromTheLastWork) {
    // Were the lowering to pile up, the second reading would be a further step down.
    int first = 0, second = 0;
    runBelowNormalPriority([&first] { first = currentPriority(); });
    runBelowNormalPriority([&second] { second = currentPriority(); });
    EXPECT_EQ(first, second);
}

TEST(ThreadPriority, WorkFailureReachesTheCallerAsItself) {
    const int before = currentPriority();
    try {
        runBelowNormalPriority([] { throw std::runtime_error("worker failed"); });
        FAIL() << "the work's exception was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "worker failed");
    }
    EXPECT_EQ(currentPriority(), before);
}

}  // namespace
}  // namespace vantrel::platform
