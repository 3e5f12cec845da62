#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>
#include <utility>

namespace vantrel {

namespace detail {

// One wait for the next emission of a signal. QCoro's signal awaiter (0.8) resumes through a queued
// call per emission; a signal emitted twice before the first call runs (a socket that connects, gets
// data and is closed in one go; a process that starts and ends at once) makes the second call run on
// the awaiter of a wait that has already ended, and the process crashes. Here the first emission, the
// limit or the sender's end settles the wait once, and the waiting coroutine is resumed from the event
// loop, never inside the sender's own emission. Everything is bound to this object, which lives in
// the waiting frame: a wait dropped before it settles leaves nothing behind. A sender destroyed while
// waited for settles nothing (the waiting coroutine may belong to it): only the limit ends that wait.
class SignalWait : public QObject {
public:
    template <typename Sender, typename Signal>
    SignalWait(Sender* sender, Signal signal, std::chrono::milliseconds limit) {
        connect(sender, signal, this, [this] { _settle(true); });
        if (limit.count() >= 0) {
            _limit.setSingleShot(true);
            connect(&_limit, &QTimer::timeout, this, [this] { _settle(false); });
            _limit.start(limit);
        }
    }
    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;

    // Holds a plain pointer: QCoro's tasks take what they await by value, and GCC 12 can destroy the
    // temporary awaiter of a co_await twice.
    struct Awaiter {
        SignalWait* wait;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept {
            wait->_waiter = waiter;
            if (wait->_outcome) wait->_resumeLater();
        }
        bool await_resume() const noexcept { return wait->_outcome.value_or(false); }
    };

private:
    void _settle(bool emitted) {
        if (_outcome) return;
        _outcome = emitted;
        _limit.stop();
        if (_waiter) _resumeLater();
    }
    void _resumeLater() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (std::coroutine_handle<> waiter = std::exchange(_waiter, {})) waiter.resume();
            },
            Qt::QueuedConnection);
    }

    QTimer _limit;
    std::optional<bool> _outcome;
    std::coroutine_handle<> _waiter;
};

template <typename Sender, typename Signal>
QCoro::Task<bool> awaitSignal(Sender* sender, Signal signal, std::chrono::milliseconds limit) {
    SignalWait wait(sender, signal, limit);
    co_return co_await SignalWait::Awaiter{&wait};
}

}  // namespace detail

// Waits for the next emission of `signal` from `sender`: true when it came, false when `limit` passed
// first (a negative limit never passes) or there is no sender. Safe for signals that may fire several
// times at once; the signal's arguments are not kept, so read the sender's state after.
template <typename Sender, typename Signal>
QCoro::Task<bool> nextSignal(Sender* sender, Signal signal,
                             std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
    if (!sender) return []() -> QCoro::Task<bool> { co_return false; }();
    return detail::awaitSignal(sender, signal, limit);
}

}  // namespace vantrel
