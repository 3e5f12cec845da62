#include "app/services/boost/restore_point.h"

#include "app/services/boost/runner.h"

namespace vantrel::BoostService {

QString _restorePointScript(const QString& description) {
    // Checkpoint-Computer only warns when Windows declines a new point (one per 24 h by default), so
    // the newest sequence number before and after is the only reliable proof that one was made.
    const QString newestSequence = QStringLiteral(
        "function Get-VantrelNewestRestorePoint { $n = [int64]0; "
        "foreach ($p in @(Get-ComputerRestorePoint -ErrorAction SilentlyContinue)) { "
        "if ([int64]$p.SequenceNumber -gt $n) { $n = [int64]$p.SequenceNumber } }; $n }; ");
    return QStringLiteral("try { ") + newestSequence +
           QStringLiteral("$before = Get-VantrelNewestRestorePoint; Checkpoint-Computer -Description '") +
           _escapePsSingleQuoted(description) +
           QStringLiteral(
               "' -RestorePointType 'MODIFY_SETTINGS' -ErrorAction Stop; "
               "$after = Get-VantrelNewestRestorePoint; "
               "if ($after -gt $before) { Write-Output 'OK' } "
               "else { Write-Output 'ERROR:no new restore point (Windows allows one per 24 h)' } "
               "} catch { Write-Output ('ERROR:' + $_.Exception.Message) }");
}

QCoro::Task<bool> createRestorePoint(QString description) {
    const QString script = _restorePointScript(description);
    const PsResult run = co_await runPowerShell(script, _elevatedOptions());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    co_return run.ok() && run.output.trimmed().startsWith(QLatin1String("OK"));
}

}  // namespace vantrel::BoostService
