#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantrel {

namespace detail {

template <typename T>
struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// Plain functions on purpose: GCC 12 mishandles a lambda written inside a coroutine's body.
template <typename T, typename Work>
QFuture<WorkerOutcome<T>> startOnWorker(Work work) {
    return QtConcurrent::run([work = std::move(work)]() mutable {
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

// Runs work that blocks in the operating system (a folder walk, a deletion) on Qt's shared thread pool
// and resumes the awaiting coroutine on its own thread with the value. An exception of the work reaches
// the awaiting coroutine as itself. The work must not touch widgets or objects of the calling thread:
// it gets its inputs by value. It runs to its end even when nobody waits for it any more.
template <typename Work, typename T = std::invoke_result_t<Work&>>
QCoro::Task<T> onWorker(Work work) {
    static_assert(!std::is_void_v<T>, "the work gives a value");
    return detail::awaitWorker<T>(detail::startOnWorker<T>(std::move(work)));
}

}  // namespace vantrel
