#pragma once

#include <QCoroTask>
#include <QDebug>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

// How the settings tabs tell a change that happened from one that did not. Elevated writes answer
// whether they happened; direct ones only fail by raising (PowerShell could not start). Either way a
// change that did not happen keeps the row as it was and says so with kActionNotApplied.
namespace vantrel::boosttabs {

// The snack of a change that did not happen: a declined elevation prompt, a failed or refused run.
inline const QString kActionNotApplied =
    QStringLiteral("Action non appliquée : autorisation administrateur refusée ou erreur.");

// The write's own answer; false when it raised.
inline QCoro::Task<bool> applied(QCoro::Task<bool> write) {
    try {
        co_return co_await std::move(write);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] write failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[BoostTweaks] write failed";
    }
    co_return false;
}

// True when a write that reports nothing ran to its end.
inline QCoro::Task<bool> applied(QCoro::Task<> write) {
    try {
        co_await std::move(write);
        co_return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] write failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[BoostTweaks] write failed";
    }
    co_return false;
}

// The reading's value, or none when it raised. Loads start several of these at once and then await
// each, so one failing reading never leaves the others running unawaited.
template <typename T>
QCoro::Task<std::optional<T>> settled(QCoro::Task<T> reading) {
    try {
        co_return co_await std::move(reading);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] reading failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[BoostTweaks] reading failed";
    }
    co_return std::nullopt;
}

}  // namespace vantrel::boosttabs
