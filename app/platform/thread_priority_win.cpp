#include "app/platform/thread_priority.h"

#include <windows.h>

namespace vantrel::platform {

namespace {

// Puts the thread's priority back on every way out, an exception of the work included.
struct RestoredPriority {
    HANDLE thread;
    int previous;
    bool lowered;
    ~RestoredPriority() {
        if (lowered) ::SetThreadPriority(thread, previous);
    }
};

}  // namespace

void runBelowNormalPriority(const std::function<void()>& work) {
    const HANDLE self = ::GetCurrentThread();
    const int previous = ::GetThreadPriority(self);
    const bool canLower = previous != THREAD_PRIORITY_ERROR_RETURN && previous > THREAD_PRIORITY_BELOW_NORMAL;
    const RestoredPriority restore{self, previous,
                                   canLower && ::SetThreadPriority(self, THREAD_PRIORITY_BELOW_NORMAL) != 0};
    work();
}

}  // namespace vantrel::platform
