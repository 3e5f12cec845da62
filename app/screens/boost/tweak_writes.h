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

// How the settings tabs tell a change that happened from one that did not, and why it did not. Direct
// writes fail by raising: PowerShell could not start, Windows refused part of the change (its own
// sentence), or the run's status (refused prompt, time-out, Windows' error). Elevated writes answer
// whether Windows confirmed them, and raise only when PowerShell could not start. A change that did not
// happen says why.
namespace vantrel::boosttabs {

// The snack of an elevated change Windows did not confirm: the prompt was declined, or the run failed
// or did not check its work. The write cannot tell which.
inline const QString kActionNotApplied = QStringLiteral(
    "Action non appliquée : autorisation administrateur refusée, ou Windows n'a pas confirmé la "
    "modification.");

// The snack of a change that did not happen because PowerShell could not start: nothing ran. `reason`
// is the start's bare cause (ProcessStartError::reason()): "Action non appliquée : PowerShell n'a pas pu
// être lancé (le programme est introuvable)."
QString powerShellNotStartedText(const QString& reason);

// What a write the user asked for came to.
struct WriteOutcome {
    bool done = false;
    // Why it did not happen, as the snack says it; empty when done.
    QString failure;
    // The write ran and failed on its way, or an elevated write answered that it was not confirmed:
    // part of it may be in Windows, so the state shown must be read again. False when nothing ran
    // (PowerShell did not start, a direct run Windows declined).
    bool mayHaveChanged = false;
};

// The snack of a change that did not happen because the write raised: "Action non appliquée : " and
// the cause the runner saw (PowerShell not started, prompt declined, no answer in time, Windows' error),
// or the write's own French sentence.
QString notAppliedText(const std::exception_ptr& error);

// The write's own answer; not done, with its cause, when it raised.
QCoro::Task<WriteOutcome> applied(QCoro::Task<bool> write);
// Done when a write that reports nothing ran to its end.
QCoro::Task<WriteOutcome> applied(QCoro::Task<> write);

// What a reading that raised failed on: the runner's words and whether asking again can help
// (ReadFailure). PowerShell that could not start gives "PowerShell n'a pas pu être lancé" with the
// start's cause, and no retry; an error that is no reading failure at all reads "la lecture a échoué".
BoostService::ReadFailure readFailure(const std::exception_ptr& error);

// The sentence a tab shows for a reading that failed: `what` ("Impossible de lire les processus"), the
// cause, and " Réessayez avec « Actualiser »." only where a retry can help; `retryWith` names the button
// that reads again when it is not "Actualiser".
QString unreadSentence(const QString& what, const BoostService::ReadFailure& failure,
                       const QString& retryWith = QStringLiteral("Actualiser"));

// The snack of a setting whose state could not be read again after a tap: "Lecture impossible pour
// « <title> » : <cause>. Son état est inconnu, il ne peut donc pas être modifié." The cause is said
// whole and outside any bracket, since it may hold one ("(le programme est introuvable)").
QString unreadAgainText(const QString& title, const BoostService::ReadFailure& failure);

// A reading's value, or why there is none.
template <typename T>
struct Attempt {
    std::optional<T> value;
    BoostService::ReadFailure failure;  // meaningful when there is no value
};

// The reading's value, or why it raised. Loads start several of these at once and then await each.
template <typename T>
QCoro::Task<Attempt<T>> attempted(QCoro::Task<T> reading) {
    // The value goes into a named member first: GCC 12 miscompiles a co_await written inside a braced
    // initialiser (the listings built that way came out corrupted).
    Attempt<T> attempt;
    try {
        attempt.value = co_await std::move(reading);
    } catch (...) {
        attempt.failure = readFailure(std::current_exception());
    }
    co_return attempt;
}

// A setting read again after a tap on its unknown row: its value, or why there is none, with the failure
// already said (`title` names the setting in the text, the cause is the runner's whole sentence, the
// start's cause of a PowerShell that could not start included).
template <typename Host>
QCoro::Task<Attempt<bool>> readAgain(QCoro::Task<bool> reading, const QString& title, Host& host) {
    Attempt<bool> attempt;
    try {
        attempt.value = co_await std::move(reading);
        co_return attempt;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] reading failed:" << e.what();
        attempt.failure = readFailure(std::current_exception());
    } catch (...) {
        attempt.failure = readFailure(std::current_exception());
    }
    host.showFailure(unreadAgainText(title, attempt.failure));
    co_return attempt;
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
