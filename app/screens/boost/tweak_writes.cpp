/*
 * Turns the result of a Windows setting write or reading into what the rows can show: French
 * sentences and a WriteOutcome. A write goes through applied(), which awaits it and converts an
 * exception into an outcome carrying the text from notAppliedText() and whether Windows may have
 * changed all the same. For readings, readFailure() reduces an exception to a cause and whether
 * retrying helps, and unreadSentence() or unreadAgainText() words it for the user. The functions
 * share no mutable state.
 */
#include "app/screens/boost/tweak_writes.h"

#include "app/platform/process_launcher.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/runner.h"

namespace vantrel::boosttabs {

namespace {

const QString kNotApplied = QStringLiteral("Action non appliquée : ");

// The runner's message of a failed run, without its "ERROR:" mark.
QString runMessage(const BoostService::PsRunError& error) {
    QString text = QString::fromUtf8(error.what()).trimmed();
    // The 6 characters removed are the mark itself: "ERROR: Accès refusé." becomes "Accès refusé"
    // once the final full stop is gone too.
    if (text.startsWith(QLatin1String("ERROR:"))) text = text.mid(6).trimmed();
    // It goes between brackets inside a sentence of its own.
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

// Adds the full stop only where there is none, as reasons arrive with or without one.
QString sentence(QString text) {
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text;
}

}  // namespace

QString powerShellNotStartedText(const QString& reason) {
    // Takes the cause from the service that also words failed readings, so a PowerShell that
    // cannot start is explained alike in both cases.
    return sentence(kNotApplied + BoostService::_notStartedFailure(reason).why);
}

// Rethrows to pick the text by exception type, so error must hold an exception: rethrowing a null
// pointer is undefined. Handlers are tried in order, and the general ones have to stay last.
QString notAppliedText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProcessStartError& e) {
        return powerShellNotStartedText(e.reason());
    } catch (const BoostService::SettingWriteError& e) {
        // Names what Windows refused ("Réglage « … » partiellement appliqué : …").
        return e.text();
    } catch (const BoostService::PsRunError& e) {
        // Tested before the status: a run that reports it executed no script gets this message
        // whatever its status says.
        if (!e.ranScript()) return kNotApplied + BoostService::kRanNothingMessage;
        switch (e.status()) {
            case BoostService::PsStatus::NotStarted:
                return powerShellNotStartedText(e.reason());
            case BoostService::PsStatus::Declined:
                return kNotApplied + QStringLiteral("l'autorisation administrateur a été refusée.");
            case BoostService::PsStatus::TimedOut:
                return kNotApplied + QStringLiteral("Windows n'a pas répondu à temps.");
            case BoostService::PsStatus::Ok:
            case BoostService::PsStatus::Error:
                break;
        }
        // "ERROR: Accès refusé." ends up as "Action non appliquée : Windows a signalé une erreur
        // (Accès refusé)."; an empty message drops the brackets.
        const QString why = runMessage(e);
        return kNotApplied + (why.isEmpty() ? QStringLiteral("Windows a signalé une erreur.")
                                            : QStringLiteral("Windows a signalé une erreur (") + why +
                                                  QStringLiteral(")."));
    } catch (const BoostService::MaintenanceError& e) {
        // Its own sentence already says what was not done and why.
        return sentence(e.text());
    } catch (const std::exception& e) {
        // The technical text goes to the debug output only; the user gets the general sentence
        // below.
        qDebug().noquote() << "[BoostTweaks] write failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[BoostTweaks] write failed";
    }
    return kNotApplied + QStringLiteral("erreur inattendue.");
}

BoostService::ReadFailure readFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProcessStartError& e) {
        return BoostService::_notStartedFailure(e.reason());
    } catch (const BoostService::ReadingUnavailable& e) {
        return e.failure();
    } catch (const BoostService::PsRunError& e) {
        // Rebuilds a run result from the exception, so a failed run that was raised is classified
        // by the same function as one that was returned.
        BoostService::PsResult run;
        run.status = e.status();
        run.error = e.reason();
        run.completed = e.ranScript();
        return BoostService::_readFailure(run);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] reading failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[BoostTweaks] reading failed";
    }
    // With no known cause, the failure is marked as worth another try.
    return {QStringLiteral("la lecture a échoué"), true};
}

QString unreadSentence(const QString& what, const BoostService::ReadFailure& failure,
                       const QString& retryWith) {
    QString text = what;
    if (!failure.why.isEmpty()) text += QStringLiteral(" : ") + failure.why;
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    // Names the control to use only when asking again can change the answer.
    if (failure.retryHelps)
        text += QStringLiteral(" Réessayez avec «\u00A0") + retryWith + QStringLiteral("\u00A0».");
    return text;
}

QString unreadAgainText(const QString& title, const BoostService::ReadFailure& failure) {
    // The cause is followed by a full stop and a second sentence, so its own are removed; a cause
    // left empty gets the general wording.
    QString why = failure.why.trimmed();
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    if (why.isEmpty()) why = QStringLiteral("la lecture a échoué");
    return QStringLiteral("Lecture impossible pour «\u00A0") + title + QStringLiteral("\u00A0» : ") + why +
           QStringLiteral(". Son état est inconnu, il ne peut donc pas être modifié.");
}

namespace {

// A write that raised may have left part of its change in Windows, unless nothing ran at all.
bool mayHaveChanged(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProcessStartError&) {
        return false;
    } catch (const BoostService::PsRunError& e) {
        // A run that timed out or ended in error may have done some of its steps before stopping,
        // so it counts as a possible change; a refused authorisation does not.
        return e.ranScript() && e.status() != BoostService::PsStatus::NotStarted &&
               e.status() != BoostService::PsStatus::Declined;
    } catch (...) {
    }
    // An unrecognised exception counts as a possible change, which is the cautious answer: a
    // needless rereading costs less than a row showing an outdated state.
    return true;
}

WriteOutcome failedWrite(const std::exception_ptr& error) {
    return WriteOutcome{false, notAppliedText(error), mayHaveChanged(error)};
}

}  // namespace

// Failures of the awaited write come back as an outcome instead of an exception. The task is taken
// by value, so this coroutine keeps it alive while it is suspended.
QCoro::Task<WriteOutcome> applied(QCoro::Task<bool> write) {
    std::exception_ptr error;
    try {
        const bool written = co_await std::move(write);
        if (written) co_return WriteOutcome{true, {}};
        // False is also the answer of a run whose steps Windows took but could not all confirm (a
        // value written whose reading back was refused, the core parking values written but the plan
        // not activated): the state shown must be read again.
        co_return WriteOutcome{false, kActionNotApplied, true};
    } catch (...) {
        error = std::current_exception();
    }
    co_return failedWrite(error);
}

// For writes without a result: finishing is success, and raising is their only way to report a
// failure.
QCoro::Task<WriteOutcome> applied(QCoro::Task<> write) {
    std::exception_ptr error;
    try {
        co_await std::move(write);
        co_return WriteOutcome{true, {}};
    } catch (...) {
        error = std::current_exception();
    }
    co_return failedWrite(error);
}

}  // namespace vantrel::boosttabs
