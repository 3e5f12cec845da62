#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <functional>

namespace vantrel {

// Runs asynchronous actions one after the other on the event loop: an action starts only when every
// action queued before it has finished, whatever the outcome. No thread lock is involved.
class AsyncMutex {
public:
    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // The action's value; its error reaches this caller only and the queue goes on.
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> action) {
        co_await Acquire{*this};
        Release release{*this};
        if constexpr (std::is_void_v<T>) {
            co_await action();
        } else {
            co_return co_await action();
        }
    }

    bool isBusy() const { return _locked; }
    std::size_t waiting() const { return _waiters.size(); }

private:
    struct Acquire {
        AsyncMutex& mutex;
        bool await_ready() noexcept {
            if (mutex._locked) return false;
            mutex._locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { mutex._waiters.push_back(handle); }
        void await_resume() noexcept {}
    };
    struct Release {
        AsyncMutex& mutex;
        ~Release() { mutex.unlock(); }
    };

    void unlock() {
        if (_waiters.empty()) {
            _locked = false;
            return;
        }
        // The lock passes straight to the next waiter; it resumes from the event loop so a long queue
        // never nests one action inside the end of the previous one.
        const std::coroutine_handle<> next = _waiters.front();
        _waiters.pop_front();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};

}  // namespace vantrel
