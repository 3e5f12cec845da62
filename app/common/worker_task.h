#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantrel {

namespace detail {

// The pool blocking work runs on, not Qt's shared one: Qt 6.4's raster painting splits large fills over
// the shared pool and waits for them on the GUI thread, so work that blocks in the operating system (a
// device slow to answer its open, a slow disk) and held every thread of it froze painting until the work
// ended, on a two-core machine as soon as two such calls waited. Same size as the shared pool; owned by
// the application object when created on its thread, so that its end waits for the work as it waits for
// the shared pool's.
QThreadPool* workerPool();

template <typename T>
struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// Plain functions on purpose: GCC 12 mishandles a lambda written inside a coroutine's body.
template <typename T, typename Work>
QFuture<WorkerOutcome<T>> startOnWorker(Work work) {
    return QtConcurrent::run(workerPool(), [work = std::move(work)]() mutable {
        WorkerOutcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

template <typename T>
QCoro::Task<T> awaitWorker(QFuture<WorkerOutcome<T>> future) {
    WorkerOutcome<T> outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

}  // namespace detail

// Runs work that blocks in the operating system (a folder walk, a deletion) on a pool of its own
// (detail::workerPool) and resumes the awaiting coroutine on its own thread with the value. An exception of
// the work reaches the awaiting coroutine as itself. The work must not touch widgets or objects of the
// calling thread: it gets its inputs by value. It runs to its end even when nobody waits for it any more.
template <typename Work, typename T = std::invoke_result_t<Work&>>
QCoro::Task<T> onWorker(Work work) {
    static_assert(!std::is_void_v<T>, "the work gives a value");
    return detail::awaitWorker<T>(detail::startOnWorker<T>(std::move(work)));
}

}  // namespace vantrel
