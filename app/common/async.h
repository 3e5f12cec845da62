#pragma once

#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QCoroTask>

#include <exception>

namespace vantrel {

// Starts a task nobody waits for. Background work swallows its own errors; this logs what escaped so
// it is never lost silently.
inline void fireAndForget(QCoro::Task<> task, const char* tag = "[Async]") {
    [](QCoro::Task<> t, const char* tag) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qDebug().noquote() << tag << "background task failed:" << e.what();
        } catch (...) {
            qDebug().noquote() << tag << "background task failed";
        }
    }(std::move(task), tag);
}

}  // namespace vantrel
