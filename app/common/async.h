#pragma once

#include <QCoroTask>
#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantrel {

// Where errors that escaped a task nobody waits for end up. The engine points it at its error hooks
// (the crash log) for its life; without one they reach the debug output only.
using UnhandledTaskErrorSink = void (*)(const std::exception_ptr& error, const char* tag);
inline UnhandledTaskErrorSink& unhandledTaskErrorSink() {
    static UnhandledTaskErrorSink sink = nullptr;
    return sink;
}

// What becomes of an error that escapes work nobody handles.
enum class EscapedError {
    Report,  // logged and handed to the sink: nothing was meant to raise, so it is a fault to look into
    Log,     // logged only: the work shows its own failure (a load that leaves its view empty)
};

// Runs a task to its end and stops what it raises there: logged under `tag`, and handed to the sink when
// `escaped` says so. For work whose end is awaited while its failure is not the caller's business
// (several loads started together and awaited one by one).
inline QCoro::Task<> settled(QCoro::Task<> task, const char* tag, EscapedError escaped) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << tag << "background task failed:" << e.what();
        error = std::current_exception();
    } catch (...) {
        qDebug().noquote() << tag << "background task failed";
        error = std::current_exception();
    }
    if (error && escaped == EscapedError::Report) {
        if (const UnhandledTaskErrorSink sink = unhandledTaskErrorSink()) sink(error, tag);
    }
}

// Starts a task nobody waits for. Background work swallows its own errors; what escaped anyway is
// logged and, unless the work reports its own failures (EscapedError::Log), handed to the sink, so it is
// never lost silently.
inline void fireAndForget(QCoro::Task<> task, const char* tag = "[Async]",
                          EscapedError escaped = EscapedError::Report) {
    settled(std::move(task), tag, escaped);
}

namespace detail {

template <typename T>
struct BoundedWait {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool finished = false;
    bool expired = false;
    std::coroutine_handle<> waiter;

    // Wakes the waiting coroutine once, whichever of the task and the limit comes first.
    void wake() {
        if (std::coroutine_handle<> h = std::exchange(waiter, {})) h.resume();
    }
};

// Holds a plain pointer (the waiting frame owns the state): GCC 12 can destroy the temporary awaiter of a
// co_await twice, which would release a shared_ptr member once too often.
template <typename T>
struct BoundedWaitAwaiter {
    BoundedWait<T>* state;
    bool await_ready() const noexcept { return state->finished || state->expired; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    void await_resume() const noexcept {}
};

// Runs the task to its end and hands its outcome to the waiter, unless the waiter has given up.
template <typename T>
QCoro::Task<> runBounded(QCoro::Task<T> task, std::shared_ptr<BoundedWait<T>> state, const char* tag) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value = co_await std::move(task);
        }
    } catch (const std::exception& e) {
        state->error = std::current_exception();
        if (state->expired) qDebug().noquote() << tag << "late failure dropped:" << e.what();
    } catch (...) {
        state->error = std::current_exception();
        if (state->expired) qDebug().noquote() << tag << "late failure dropped";
    }
    state->finished = true;
    if (!state->expired) state->wake();
}

}  // namespace detail

// Waits at most `limit` for a task. Its value (true for a task without one) comes back when it ends in
// time, and an error it raised in time reaches the caller. At the limit the wait ends with none, while
// the task runs on to its own end (a child process it waits for is not stopped); whatever it gives or
// raises afterwards is dropped, a late error logged under `tag`.
template <typename T>
QCoro::Task<std::optional<typename detail::BoundedWait<T>::Value>> waitAtMost(QCoro::Task<T> task,
                                                                              std::chrono::milliseconds limit,
                                                                              const char* tag = "[Async]") {
    using State = detail::BoundedWait<T>;
    auto state = std::make_shared<State>();
    detail::runBounded<T>(std::move(task), state, tag);

    if (!state->finished) {
        QTimer::singleShot(limit, [state] {
            if (state->finished) return;
            state->expired = true;
            state->wake();
        });
        co_await detail::BoundedWaitAwaiter<T>{state.get()};
    }
    if (!state->finished) co_return std::nullopt;
    if (state->error) std::rethrow_exception(state->error);
    co_return std::move(state->value);
}

}  // namespace vantrel
