#pragma once

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <functional>
#include <optional>

namespace vantrel::testing {

// Runs the event loop until the task ends and hands back its value. Unlike QCoro::waitFor (0.8), an
// exception raised by the task reaches the test instead of leaving the loop running for ever.
template <typename T>
T await(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// What `raise` throws, caught: a table of cases can list the errors a function is given.
inline std::exception_ptr raised(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace vantrel::testing
