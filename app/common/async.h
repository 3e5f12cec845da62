#pragma once

#include <QCoroTask>
#include <QDebug>
#include <QObject>
#include <QPointer>

#include <exception>

namespace vantrel {

// Where errors that escaped a task nobody waits for end up. The engine points it at its error hooks
// (the crash log) for its life; without one they reach the debug output only.
using UnhandledTaskErrorSink = void (*)(const std::exception_ptr& error, const char* tag);
inline UnhandledTaskErrorSink& unhandledTaskErrorSink() {
    static UnhandledTaskErrorSink sink = nullptr;
    return sink;
}

// Starts a task nobody waits for. Background work swallows its own errors; what escaped anyway is
// logged and handed to the sink, so it is never lost silently.
inline void fireAndForget(QCoro::Task<> task, const char* tag = "[Async]") {
    [](QCoro::Task<> t, const char* tag) -> QCoro::Task<> {
        std::exception_ptr escaped;
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qDebug().noquote() << tag << "background task failed:" << e.what();
            escaped = std::current_exception();
        } catch (...) {
            qDebug().noquote() << tag << "background task failed";
            escaped = std::current_exception();
        }
        if (escaped) {
            if (const UnhandledTaskErrorSink sink = unhandledTaskErrorSink()) sink(escaped, tag);
        }
    }(std::move(task), tag);
}

}  // namespace vantrel
