#include "app/platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

namespace vantrel::platform {

namespace {

constexpr int kLowestNice = 19;

// Linux keeps a nice value per thread, addressed by the thread's id.
void lowerThisThread() {
    const auto self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, self, std::min(nice + kBelowNormalNiceStep, kLowestNice));
}

}  // namespace

void runBelowNormalPriority(const std::function<void()>& work) {
    std::exception_ptr error;
    std::thread thread;
    try {
        thread = std::thread([&work, &error] {
            lowerThisThread();
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had (a process at its limit): the work still runs, at the caller's priority.
        work();
        return;
    }
    thread.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace vantrel::platform
