/*
 * Composes the PowerShell step functions and reads back what they print. A step function raises
 * $vantrelRun.Parts before it starts work and then prints one PART record, so a record that gets
 * lost leaves the count higher than the number of steps read. _parseStepRecords turns the output
 * into StepRecords, which is searched by step name, and _stepFailure words the reason for a step
 * that did not confirm. A removal counts the item itself: a folder with 4 entries starts at 5, and
 * if 2 items are left the why ends with "(3 sur 5 supprimés)".
 */
#include "app/services/boost/script_steps.h"

#include "app/services/boost/confirmed_parts.h"
#include "app/services/boost/script_records.h"

namespace vantrel::BoostService {

// Each function keeps its own error preference: a program's standard-error lines (which Windows
// PowerShell turns into error records) are its words for a failure, so they are kept under 'Continue';
// the other steps stop at their first error and say it.
const QString kStepFunctions =
    kWritePartsFunctions + QString::fromLatin1(scriptrecords::kFailureFunction) +
    QStringLiteral(R"ps(function Write-VantrelStep([string]$Part, [string]$Outcome, $Detail) {
  $record = 'PART|||' + (Clean $Part) + '|||' + $Outcome
  if ($null -ne $Detail) { $record += '|||' + (Clean $Detail) }
  $record
}
function Invoke-VantrelProgram([string]$Part, [scriptblock]$Command, [hashtable]$Codes) {
  $vantrelRun.Parts++
  if (-not $Codes) { $Codes = @{ 0 = 'OK' } }
  $program = (([string]$Command).Trim() -replace '^&\s*', '' -split '\s+')[0] -replace '^[''"]|[''"]$', ''
  $ErrorActionPreference = 'Continue'
  $global:LASTEXITCODE = -1
  try { $said = @(& $Command 2>&1 | ForEach-Object { ([string]$_).Trim() } | Where-Object { $_ }) }
  catch { Write-VantrelStep $Part 'FAILED' $_.Exception.Message; return }
  $code = $global:LASTEXITCODE
  $meaning = $Codes[[int]$code]
  if ($meaning -eq 'OK') { Write-VantrelStep $Part 'OK' $code }
  elseif ($meaning -eq 'NONE') { Write-VantrelStep $Part 'NONE' $null }
  else {
    $why = $program + ' : code ' + $code
    if ($said.Count -gt 0) { $why += ' : ' + ($said -join ' ') }
    Write-VantrelStep $Part 'FAILED' $why
  }
}
function Find-VantrelItem([string]$Path) {
  try { Get-Item -LiteralPath $Path -Force -ErrorAction Stop }
  catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { throw } }
}
function Remove-VantrelPath([string]$Part, [string]$Path) {
  $vantrelRun.Parts++
  $ErrorActionPreference = 'Stop'
  try { $item = Find-VantrelItem $Path } catch { Write-VantrelStep $Part 'FAILED' $_.Exception.Message; return }
  if (-not $item) { Write-VantrelStep $Part 'NONE' $null; return }
  $before = 1
  $why = ''
  try {
    if ($item.PSIsContainer) { $before += @(Get-ChildItem -LiteralPath $Path -Recurse -Force).Count }
    if ($item.PSIsContainer -and $item.PSProvider.Name -eq 'FileSystem') { [System.IO.Directory]::Delete($item.FullName, $true) }
    else { Remove-Item -LiteralPath $Path -Recurse -Force }
  } catch { $why = Get-VantrelFailure $_ }
  try { $item = Find-VantrelItem $Path } catch { Write-VantrelStep $Part 'FAILED' $_.Exception.Message; return }
  if (-not $item) { Write-VantrelStep $Part 'OK' $before; return }
  $left = 1
  try { if ($item.PSIsContainer) { $left += @(Get-ChildItem -LiteralPath $Path -Recurse -Force).Count } }
  catch { if (-not $why) { $why = $_.Exception.Message } }
  if (-not $why) { $why = 'toujours présent' }
  Write-VantrelStep $Part 'FAILED' ($why + ' (' + [Math]::Max(0, $before - $left) + ' sur ' + $before + ' supprimés)')
}
function Set-VantrelService([string]$Part, [string]$Name, [string]$StartupType, [string]$Status) {
  $vantrelRun.Parts++
  $ErrorActionPreference = 'Stop'
  try {
    if ($Status -eq 'Stopped') { Stop-Service -Name $Name -Force }
    if ($StartupType) { Set-Service -Name $Name -StartupType $StartupType }
    if ($Status -eq 'Running') { Start-Service -Name $Name }
    $service = Get-Service -Name $Name
    $read = @()
    if ($StartupType -and [string]$service.StartType -ne $StartupType) { $read += 'démarrage ' + $service.StartType }
    if ($Status -and [string]$service.Status -ne $Status) { $read += 'état ' + $service.Status }
    if ($read.Count -eq 0) { Write-VantrelStep $Part 'OK' $null }
    else { Write-VantrelStep $Part 'FAILED' ('relu : ' + ($read -join ', ')) }
  } catch { Write-VantrelStep $Part 'FAILED' $_.Exception.Message }
}
function Read-VantrelValue([string]$Part, [scriptblock]$Read) {
  $vantrelRun.Parts++
  $ErrorActionPreference = 'Stop'
  try { $values = @(& $Read | Where-Object { $null -ne $_ }) }
  catch {
    if ($_.CategoryInfo.Category -eq 'ObjectNotFound') { Write-VantrelStep $Part 'NONE' $null }
    else { Write-VantrelStep $Part 'REFUSED' $_.Exception.Message }
    return
  }
  if ($values.Count -eq 0) { Write-VantrelStep $Part 'NONE' $null; return }
  foreach ($value in $values) { 'VALUE|||' + (Clean $Part) + '|||' + (Clean $value) }
  Write-VantrelStep $Part 'OK' $values.Count
}
)ps");

namespace {

// The match is exact and case-sensitive. An unknown word gives nullopt rather than Failed, so the
// parser can drop the line instead of reporting a failure that no step printed.
std::optional<StepOutcome> outcomeOf(const QString& word) {
    if (word == QLatin1String("OK")) return StepOutcome::Ok;
    if (word == QLatin1String("FAILED")) return StepOutcome::Failed;
    if (word == QLatin1String("NONE")) return StepOutcome::None;
    if (word == QLatin1String("REFUSED")) return StepOutcome::Refused;
    return std::nullopt;
}

}  // namespace

// The pointer leads into this object's own list, so it must not outlive the StepRecords or a
// change to steps. Calling it on a temporary result would leave it dangling.
const StepRecord* StepRecords::find(const QString& name) const {
    for (const StepRecord& step : steps)
        if (step.name == name) return &step;
    return nullptr;
}

StepRecords _parseStepRecords(const QString& output) {
    StepRecords records;
    // Values wait here by step name, because a reading prints its VALUE lines before the PART
    // record that closes it. Those whose PART record never comes are dropped when the function
    // returns.
    QHash<QString, QStringList> values;
    for (const QStringView line : scriptrecords::lines(output)) {
        const QStringList f = scriptrecords::recordFields(line);
        // The count stays absent unless a whole number of 0 or more is read, so "PARTS|||abc"
        // leaves it as it was. If several valid lines appear, the last one wins.
        if (f.size() == 2 && f[0] == QLatin1String("PARTS")) {
            bool ok = false;
            const int n = f[1].toInt(&ok);
            if (ok && n >= 0) records.count = n;
            continue;
        }
        // An empty third field is kept as an empty value, but an empty step name is not, since no
        // PART record could claim it.
        if (f.size() == 3 && f[0] == QLatin1String("VALUE") && !f[1].isEmpty()) {
            values[f[1]] << f[2];
            continue;
        }
        // The size test comes first because a program's own line often has a single field, and
        // reading f[1] or f[2] would then run past the list.
        if (f.size() < 3 || f.size() > 4 || f[0] != QLatin1String("PART") || f[1].isEmpty()) continue;
        const std::optional<StepOutcome> outcome = outcomeOf(f[2]);
        if (!outcome) continue;
        // A failure without its why, or a NONE with one, is no record this library prints.
        const bool needsWhy = *outcome == StepOutcome::Failed || *outcome == StepOutcome::Refused;
        // OK passes with three or four fields. For the others the size must agree: FAILED with
        // three fields gives true != false and is skipped, and so does NONE with four, false !=
        // true. A skipped record also keeps complete() false when the script counted that step.
        if (needsWhy != (f.size() == 4) && *outcome != StepOutcome::Ok) continue;
        StepRecord step;
        step.name = f[1];
        step.outcome = *outcome;
        // With three fields there is no index 3, and the detail becomes an empty string.
        step.detail = scriptrecords::field(f, 3);
        // take() removes the values from the hash, so a second record with the same name does not
        // receive them again. This agrees with find(), which returns the first record.
        step.values = values.take(step.name);
        records.steps << step;
    }
    return records;
}

// Meant for a step already known not to have confirmed: an OK or NONE step also gets the general
// sentence, because its detail, such as an exit code, is no reason.
QString _stepFailure(const StepRecords& records, const QString& name) {
    const StepRecord* step = records.find(name);
    if (!step) {
        // Tests whether the count is present, not its value: "PARTS|||0" still means the script
        // reached its last line, so only this step's record is lacking.
        return records.count ? QStringLiteral("Windows n'a pas confirmé la modification")
                             : QStringLiteral("le script s'est arrêté avant sa fin");
    }
    QString why = step->detail.trimmed();
    // A record such as "PART|||x|||FAILED|||" has four fields and passes the parser with an empty
    // why, so emptiness is checked again here.
    if ((step->outcome == StepOutcome::Failed || step->outcome == StepOutcome::Refused) && !why.isEmpty())
        return why;
    return QStringLiteral("Windows n'a pas confirmé la modification");
}

}  // namespace vantrel::BoostService
