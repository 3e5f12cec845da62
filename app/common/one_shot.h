#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantrel {

// Raised to the readers of a one-shot value whose every completer went away without completing it.
class OneShotAbandoned : public std::runtime_error {
public:
    OneShotAbandoned() : std::runtime_error("the value was never given") {}
};

namespace detail {

template <typename T>
struct OneShotState {
    std::optional<T> value;
    std::exception_ptr error;
    int completers = 0;
    std::vector<std::coroutine_handle<>> waiters;

    bool settled() const { return value.has_value() || error != nullptr; }

    // Readers resume from the event loop, never inside the completer's own call: whoever completes
    // the value (a scene's last frame, a dialog closing) finishes its work first.
    void wakeAll() {
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }
};

// Holds a plain pointer: GCC 12 can destroy the temporary awaiter of a co_await twice.
template <typename T>
struct OneShotAwaiter {
    OneShotState<T>* state;
    bool await_ready() const noexcept { return state->settled(); }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

}  // namespace detail

template <typename T>
class OneShotCompleter;

// The reading side of a value that is given once, later: the GPU scene's metrics that a benchmark run
// waits for while the scene runs. Copies read the same value. UI thread only.
template <typename T>
class OneShotValue {
public:
    bool isCompleted() const { return _state->settled(); }

    // The value once given. Raises what the completer failed it with, or OneShotAbandoned when every
    // completer went away without giving one. Bound it with waitAtMost when the giver may never come.
    QCoro::Task<T> wait() const { return waitFor(_state); }

private:
    friend class OneShotCompleter<T>;
    explicit OneShotValue(std::shared_ptr<detail::OneShotState<T>> state) : _state(std::move(state)) {}

    // The task keeps the state alive, so a reader may drop this handle while it waits.
    static QCoro::Task<T> waitFor(std::shared_ptr<detail::OneShotState<T>> state) {
        if (!state->settled()) co_await detail::OneShotAwaiter<T>{state.get()};
        if (state->error) std::rethrow_exception(state->error);
        co_return *state->value;
    }

    std::shared_ptr<detail::OneShotState<T>> _state;
};

// The giving side: the first completion counts, later ones are refused. Copies share the value; when
// the last copy goes without a completion, the readers fail with OneShotAbandoned rather than wait for
// ever. UI thread only.
template <typename T>
class OneShotCompleter {
public:
    OneShotCompleter() : _state(std::make_shared<detail::OneShotState<T>>()) { _state->completers = 1; }
    OneShotCompleter(const OneShotCompleter& other) : _state(other._state) {
        if (_state) ++_state->completers;
    }
    OneShotCompleter& operator=(const OneShotCompleter& other) {
        OneShotCompleter copy(other);
        std::swap(_state, copy._state);
        return *this;
    }
    OneShotCompleter(OneShotCompleter&& other) noexcept : _state(std::move(other._state)) {}
    OneShotCompleter& operator=(OneShotCompleter&& other) noexcept {
        OneShotCompleter moved(std::move(other));
        std::swap(_state, moved._state);
        return *this;
    }
    ~OneShotCompleter() {
        if (!_state || --_state->completers > 0 || _state->settled()) return;
        _state->error = std::make_exception_ptr(OneShotAbandoned());
        _state->wakeAll();
    }

    OneShotValue<T> value() const { return OneShotValue<T>(_state); }
    bool isCompleted() const { return _state->settled(); }

    // False when the value was already given (or failed): the first completion stands.
    bool complete(T value) {
        if (_state->settled()) return false;
        _state->value.emplace(std::move(value));
        _state->wakeAll();
        return true;
    }
    bool fail(std::exception_ptr error) {
        if (_state->settled() || !error) return false;
        _state->error = std::move(error);
        _state->wakeAll();
        return true;
    }

private:
    std::shared_ptr<detail::OneShotState<T>> _state;
};

}  // namespace vantrel
