#include "app/services/boost/restore_point.h"

#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QDebug>

namespace vantrel::BoostService {

QString _restorePointScript(const QString& description) {
    // Checkpoint-Computer only warns when Windows declines a new point (one per 24 h by default), so the
    // newest sequence number before and after is the only reliable proof that one was made. A list that
    // cannot be read stops the run: a refused reading must not pass for "no point yet".
    return QStringLiteral(
               "function Get-VantrelNewestRestorePoint { $n = [int64]0; "
               "foreach ($p in @(Get-ComputerRestorePoint -ErrorAction Stop)) { "
               "if ([int64]$p.SequenceNumber -gt $n) { $n = [int64]$p.SequenceNumber } }; $n }\n"
               "$before = Get-VantrelNewestRestorePoint\n"
               "Checkpoint-Computer -Description ") %
           _psQuoted(description) %
           QStringLiteral(
               " -RestorePointType 'MODIFY_SETTINGS' -ErrorAction Stop\n"
               "$after = Get-VantrelNewestRestorePoint\n"
               "if ($after -gt $before) { 'OK' } "
               "else { throw 'Windows n''a pas créé de nouveau point de restauration (un seul par 24 h)' }");
}

QCoro::Task<RestorePointOutcome> requestRestorePoint(QString description) {
    const PsResult run = co_await runPowerShell(_restorePointScript(description), _elevatedOptions());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    RestorePointOutcome outcome;
    // The whole last line is the verdict: an "OK…" inside a message or a longer word is none.
    outcome.created = run.ok() && _lastLineIsOk(run.output);
    if (!outcome.created) {
        outcome.why = run.ok() ? QStringLiteral("Windows n'a pas confirmé le point de restauration")
                               : _writeFailure(run);
        qDebug().noquote() << "[BoostService] restore point not created:" << outcome.why;
    }
    co_return outcome;
}

QCoro::Task<bool> createRestorePoint(QString description) {
    co_return (co_await requestRestorePoint(std::move(description))).created;
}

}  // namespace vantrel::BoostService
