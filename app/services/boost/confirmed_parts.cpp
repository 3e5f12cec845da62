/*
 * Turns the part records a PowerShell script prints into a verdict on one settings write. The
 * script text is built from the helper functions and record lines below and closes with a count; a
 * run function then executes it and holds its output against the expected names. Parsing gives
 * confirmed and failed lists, and the two run functions differ in what they make of them: the
 * direct one throws on any shortfall, the elevated one returns false when nothing was confirmed
 * and throws for a mix.
 */
#include "app/services/boost/confirmed_parts.h"

#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_steps.h"

#include <QDebug>

#include <optional>

namespace vantrel::BoostService {

namespace {

// One confirmed part is enough for the partial wording, which lists the failed names and leaves
// the reason out. The reason shows up only when nothing was confirmed, with a stock sentence when
// it is blank.
QString writeErrorText(const QString& subject, const QStringList& confirmed, const QStringList& failed,
                       const QString& reason) {
    const QString setting = QStringLiteral("Réglage «\u00A0") + subject + QStringLiteral("\u00A0»");
    if (!confirmed.isEmpty())
        return setting + QStringLiteral(" partiellement appliqué : échec pour ") +
               failed.join(QStringLiteral(", "));
    const QString why = reason.trimmed();
    return setting + QStringLiteral(" non appliqué : ") +
           (why.isEmpty() ? QStringLiteral("Windows n'a pas confirmé la modification") : why);
}

}  // namespace

SettingWriteError::SettingWriteError(const QString& subject, const QStringList& confirmed,
                                     const QStringList& failed, const QString& reason)
    : std::runtime_error(writeErrorText(subject, confirmed, failed, reason).toStdString()),
      _confirmed(confirmed),
      _failed(failed) {}

// The counter sits in a hashtable because a function that increments a plain outer variable
// changes a local copy. It goes up before the try, so a failed part is counted too. A DWORD of
// 4294967295 can come back as -1; the 64-bit mask restores 4294967295, which is what $Expect must
// hold as text, and -ceq makes that comparison case-sensitive.
const QString kWritePartsFunctions =
    QString::fromLatin1(scriptrecords::kCleanFunction) +
    QStringLiteral(
        "$vantrelRun = @{ Parts = 0 }\n"
        "function Set-VantrelValue([string]$Key, [string]$Name, $Value, [string]$Type, [bool]$Create, "
        "[string]$Expect, [string]$Part) {\n"
        "  if (-not $Part) { $Part = $Name }\n"
        "  $vantrelRun.Parts++\n"
        "  try {\n"
        "    if ($Create -and -not (Test-Path -LiteralPath $Key)) { New-Item -Path $Key -Force -ErrorAction "
        "Stop | Out-Null }\n"
        "    if ($Type) { Set-ItemProperty -LiteralPath $Key -Name $Name -Value $Value -Type $Type -Force "
        "-ErrorAction Stop }\n"
        "    else { Set-ItemProperty -LiteralPath $Key -Name $Name -Value $Value -ErrorAction Stop }\n"
        "    $read = (Get-ItemProperty -LiteralPath $Key -Name $Name -ErrorAction Stop).$Name\n"
        "    if ($Type -eq 'DWord' -and $null -ne $read) { $read = [int64]$read -band 4294967295 }\n"
        "    if ($null -ne $read -and [string]$read -ceq $Expect) { 'PART|||' + (Clean $Part) + '|||OK' }\n"
        "    else { 'PART|||' + (Clean $Part) + '|||FAILED|||' + (Clean ('relu : ' + [string]$read)) }\n"
        "  } catch { 'PART|||' + (Clean $Part) + '|||FAILED|||' + (Clean $_.Exception.Message) }\n"
        "}\n");

const QString kWritePartsEnd = QStringLiteral("'PARTS|||' + $vantrelRun.Parts\n");

// Both arguments are pasted in as PowerShell code, so a literal part name must arrive already
// quoted. Clean and $vantrelRun come from kWritePartsFunctions, which has to stand earlier in the
// script.
QString _partRecord(const QString& partExpression, const QString& condition) {
    return QStringLiteral("$vantrelRun.Parts++\nif (") % condition %
           QStringLiteral(") { 'PART|||' + (Clean ") % partExpression %
           QStringLiteral(") + '|||OK' } else { 'PART|||' + (Clean ") % partExpression %
           QStringLiteral(") + '|||FAILED|||' + (Clean $why) }\n");
}

WriteParts _parseWriteParts(const QString& output, const QStringList& expected) {
    WriteParts parts;
    QStringList seen;
    const StepRecords records = _parseStepRecords(output);
    const std::optional<int> count = records.count;
    for (const StepRecord& step : records.steps) {
        const QString& name = step.name;
        // A part no one asked for confirms nothing, and an asked one told twice keeps its first word.
        // Parts the script counts itself (graphics adapters) may share a name.
        if (!expected.isEmpty() && (seen.contains(name) || !expected.contains(name))) continue;
        seen << name;
        // NONE: what the part asked for already holds (nothing was there to remove).
        if (step.outcome == StepOutcome::Ok || step.outcome == StepOutcome::None) {
            parts.confirmed << name;
        } else {
            parts.failed << name;
            if (parts.reason.isEmpty()) parts.reason = step.detail;
        }
    }
    // Confirmed names move to the failed list, ahead of those that had failed, while a reason
    // Windows already gave is kept.
    if (!count) {
        // The run stopped before its end: what it printed is no confirmation of anything.
        parts.failed = parts.confirmed + parts.failed;
        parts.confirmed.clear();
        if (parts.reason.isEmpty()) parts.reason = QStringLiteral("le script s'est arrêté avant sa fin");
    }
    // `seen` holds the accepted records. With a count of 3 and one record skipped as unexpected, 3
    // is compared with 2 and the write is incomplete, even if both accepted parts were OK.
    parts.complete = count && *count == seen.size();
    for (const QString& name : expected) {
        if (!seen.contains(name)) {
            parts.failed << name;
            parts.complete = false;
        }
    }
    if (!parts.complete && parts.failed.isEmpty() && expected.isEmpty()) {
        // The count says parts went unreported: which ones is not known, but they are not confirmed.
        parts.failed << QStringLiteral("parties non confirmées");
    }
    return parts;
}

QCoro::Task<> _runConfirmedParts(QString script, QStringList expected, QString subject) {
    const PsResult run = co_await runPowerShell(std::move(script));
    // Tested before ok(), so that a PowerShell that could not start raises its own exception type
    // instead of PsRunError.
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (!run.ok()) throw PsRunError(run);
    const WriteParts parts = _parseWriteParts(run.output, expected);
    // A script that counted 0 parts is not a success either: allConfirmed() wants at least one
    // confirmed name, so this ends in the exception with the stock reason.
    if (parts.allConfirmed()) co_return;
    throw SettingWriteError(subject, parts.confirmed, parts.failed, parts.reason);
}

QCoro::Task<bool> _runConfirmedPartsElevated(QString script, QStringList expected, QString subject) {
    const PsResult run = co_await runPowerShell(std::move(script), _elevatedOptions());
    if (!run.ok()) {
        qDebug().noquote() << "[BoostService] write not confirmed:" << run.errorText();
        co_return false;
    }
    const WriteParts parts = _parseWriteParts(run.output, expected);
    if (parts.allConfirmed()) co_return true;
    // Nothing changed as far as Windows confirmed, so the caller gets false and the reason goes to
    // the debug log alone.
    if (parts.confirmed.isEmpty()) {
        qDebug().noquote() << "[BoostService]" << subject << "not applied:" << parts.reason;
        co_return false;
    }
    throw SettingWriteError(subject, parts.confirmed, parts.failed, parts.reason);
}

}  // namespace vantrel::BoostService
