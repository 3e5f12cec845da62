#pragma once

#include "app/platform/process_launcher.h"
#include "app/services/boost/confirmed_parts.h"
#include "app/services/boost/runner.h"

#include <QCoroTask>
#include <QDebug>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

// How the settings tabs tell a change that happened from one that did not. Elevated writes answer
// whether they happened; direct ones fail by raising. Either way a change that did not happen is said:
// with what Windows refused when it named it, else with kActionNotApplied.
namespace vantrel::boosttabs {

// The snack of a change that did not happen: a declined elevation prompt, a failed or refused run.
inline const QString kActionNotApplied =
    QStringLiteral("Action non appliquée : autorisation administrateur refusée ou erreur.");

// What a write the user asked for came to: done, or the failure to show ("Réglage « … » partiellement
// appliqué : …" when Windows refused part of it, kActionNotApplied for anything else).
struct WriteOutcome {
    bool done = false;
    QString failure;
    // The write ran and failed on its way: part of it may be in Windows, so the state shown must be
    // read again. False when nothing ran (PowerShell did not start, a declined prompt).
    bool mayHaveChanged = false;
};

inline QString writeFailureText(const std::exception& e) {
    if (const auto* refused = dynamic_cast<const BoostService::SettingWriteError*>(&e))
        return refused->text();
    return kActionNotApplied;
}

// The write's outcome; a raised error is a failure with its text.
inline QCoro::Task<WriteOutcome> outcomeOf(QCoro::Task<bool> write) {
    try {
        const bool done = co_await std::move(write);
        co_return WriteOutcome{done, done ? QString() : kActionNotApplied};
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] write failed:" << e.what();
        co_return WriteOutcome{false, writeFailureText(e), !dynamic_cast<const ProcessStartError*>(&e)};
    } catch (...) {
        qDebug().noquote() << "[BoostTweaks] write failed";
    }
    co_return WriteOutcome{false, kActionNotApplied, true};
}

inline QCoro::Task<WriteOutcome> outcomeOf(QCoro::Task<> write) {
    try {
        co_await std::move(write);
        co_return WriteOutcome{true, {}};
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] write failed:" << e.what();
        co_return WriteOutcome{false, writeFailureText(e), !dynamic_cast<const ProcessStartError*>(&e)};
    } catch (...) {
        qDebug().noquote() << "[BoostTweaks] write failed";
    }
    co_return WriteOutcome{false, kActionNotApplied, true};
}

// A setting read again after a tap on its unknown row: its value, or none with the failure already said
// (`title` names the setting in the text).
template <typename Host>
QCoro::Task<std::optional<bool>> readAgain(QCoro::Task<bool> reading, const QString& title, Host& host) {
    QString why;
    try {
        co_return co_await std::move(reading);
    } catch (const BoostService::ReadingUnavailable& e) {
        why = e.why();
    } catch (const ProcessStartError&) {
        why = QStringLiteral("PowerShell n'a pas pu être lancé");
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] reading failed:" << e.what();
    }
    host.showFailure(QStringLiteral("Lecture impossible : l'état de « ") + title +
                     QStringLiteral(" » est inconnu, il ne peut donc pas être modifié") +
                     (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
                     QLatin1Char('.'));
    co_return std::nullopt;
}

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
