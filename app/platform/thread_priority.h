#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Long processor-bound work (the benchmark's processor workers) runs below the interface's scheduling
// priority: with every core but one busy, the interface thread would otherwise wait for its turn behind
// the workers whenever anything else on the machine also wants a core, and a frame can be lost. The
// work's own speed does not change while the machine has a core for each thread. Windows lowers the
// calling thread to THREAD_PRIORITY_BELOW_NORMAL and restores it afterwards; Linux runs the work on a
// thread of its own with a higher nice value, since an unprivileged thread may raise its nice value but
// never lower it again, and a pool thread kept at a lower priority would slow whatever ran on it next.
// Everything here blocks until the work is done: call it from a worker.
namespace vantrel::platform {

// The nice value added on Linux: a weight of about a tenth of a normal thread's, enough for the
// interface to be chosen first, not so low (SCHED_IDLE) that a busy machine starves the work.
inline constexpr int kBelowNormalNiceStep = 10;

// Runs `work` to its end at the lowered priority; an exception of the work reaches the caller as itself.
// Where the system refuses the lower priority, the work runs at the caller's.
void runBelowNormalPriority(const std::function<void()>& work);

template <typename Work, typename T = std::invoke_result_t<Work&>>
T belowNormalPriority(Work work) {
    static_assert(!std::is_void_v<T>, "the work gives a value");
    std::optional<T> value;
    runBelowNormalPriority([&value, &work] { value.emplace(work()); });
    return std::move(*value);
}

}  // namespace vantrel::platform
