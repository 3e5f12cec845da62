#include "app/services/boost/upkeep.h"

#include "app/services/boost/cleaners.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_values.h"
#include "app/services/boost/tweaks.h"
#include "app/services/boost/windows_services.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

namespace vantrel::BoostService {

const QString kDefenderQuickScanScript = QStringLiteral(
    "try { Start-MpScan -ScanType QuickScan -ErrorAction Stop; 'OK' } catch { 'ERROR:' + "
    "$_.Exception.Message }");
const QString kDefenderSignaturesScript = QStringLiteral(
    "try { Update-MpSignature -ErrorAction Stop | Out-Null; 'OK' } catch { 'ERROR:' + $_.Exception.Message "
    "}");
// One record per fixed lettered volume, with Windows' own message when its optimisation failed, then
// "DONE" once every volume was tried: a volume's failure is said, never skipped.
const QString kOptimizeAllDrivesScript =
    QLatin1String(scriptrecords::kCleanFunction) %
    QStringLiteral(
        "foreach ($volume in @(Get-Volume -ErrorAction Stop)) {\n"
        "    if ($volume.DriveLetter -and [string]$volume.DriveType -eq 'Fixed') {\n"
        "        $letter = [string]$volume.DriveLetter\n"
        "        try { Optimize-Volume -DriveLetter $letter -Verbose -ErrorAction Stop | Out-Null; "
        "'VOLUME|||' + "
        "$letter + '|||OK' }\n"
        "        catch { 'VOLUME|||' + $letter + '|||ERROR|||' + (Clean $_.Exception.Message) }\n"
        "    }\n"
        "}\n"
        "'DONE'");
// sfc writes UTF-16 into a pipe: read with the console's UTF-8 it comes back with a NUL after every
// letter, and the maintenance run would never find the tool's summary phrases in it.
const QString kSystemFileRepairScript = QStringLiteral(
    "$previous = [Console]::OutputEncoding\n"
    "try { [Console]::OutputEncoding = [System.Text.Encoding]::Unicode } catch {}\n"
    "try { sfc /scannow 2>&1 | Out-String } finally { try { [Console]::OutputEncoding = $previous } catch {} "
    "}");
// The three profiles are read back: 'OK' only when Windows shows each of them on.
const QString kEnableFirewallScript = QStringLiteral(
    "Set-NetFirewallProfile -Profile @('Domain', 'Private', 'Public') -Enabled True -ErrorAction Stop\n"
    "$on = @(Get-NetFirewallProfile -ErrorAction Stop | Where-Object { @('Domain', 'Private', 'Public') "
    "-contains [string]$_.Name -and [string]$_.Enabled -eq 'True' })\n"
    "if ($on.Count -eq 3) { 'OK' } else { throw ('Windows n''a pas confirmé les trois profils du pare-feu "
    "(' + $on.Count + ' activé(s) sur 3)') }");
// No profile read is no answer: the run stops, and the state is unknown rather than "off".
const QString kFirewallEnabledCountScript = QStringLiteral(
    "$profiles = @(Get-NetFirewallProfile -ErrorAction Stop)\n"
    "if ($profiles.Count -eq 0) { exit 1 }\n"
    "@($profiles | Where-Object { [string]$_.Enabled -eq 'True' }).Count");
// A shortcut is removed only when its target is plainly gone: the target's drive is there and the
// target is not. A network share that is offline or a disk that is unplugged does not make a shortcut
// broken, and a blank target (Store and special shortcuts) says nothing. A folder Windows will not list,
// a shortcut it will not read or remove, is named with Windows' words (SKIPPED): what was not looked at
// is never counted as sound.
const QString kRepairBrokenShortcutsScript =
    QString::fromLatin1(scriptrecords::kCleanFunction) +
    QString::fromLatin1(scriptrecords::kFailureFunction) +
    QStringLiteral(
        "$roots = @()\n"
        "if ($env:USERPROFILE) { $roots += Join-Path $env:USERPROFILE 'Desktop' }\n"
        "if ($env:APPDATA) { $roots += Join-Path $env:APPDATA 'Microsoft\\Windows\\Start Menu' }\n"
        "if ($env:ProgramData) { $roots += Join-Path $env:ProgramData 'Microsoft\\Windows\\Start Menu' }\n"
        "$roots = @($roots | Select-Object -Unique)\n"
        "$removed = 0\n"
        "$shell = $null\n"
        "try { $shell = New-Object -ComObject WScript.Shell -ErrorAction Stop } catch { 'ERROR: ' + "
        "$_.Exception.Message; exit 1 }\n"
        "if ($shell) {\n"
        "    foreach ($root in $roots) {\n"
        "        if (-not (Test-Path -LiteralPath $root)) { continue }\n"
        "        $unlisted = @()\n"
        "        $links = @(Get-ChildItem -LiteralPath $root -Filter '*.lnk' -Recurse -Force -ErrorAction "
        "SilentlyContinue -ErrorVariable unlisted)\n"
        "        foreach ($e in $unlisted) {\n"
        "            $where = if ($e.TargetObject) { [string]$e.TargetObject } else { $root }\n"
        "            'SKIPPED|||' + (Clean $where) + '|||' + (Clean $e.Exception.Message)\n"
        "        }\n"
        "        foreach ($link in $links) {\n"
        "            try { $target = [string]$shell.CreateShortcut($link.FullName).TargetPath }\n"
        "            catch { 'SKIPPED|||' + (Clean $link.FullName) + '|||' + (Clean (Get-VantrelFailure "
        "$_)); "
        "continue }\n"
        "            if ([string]::IsNullOrWhiteSpace($target) -or $target.StartsWith('\\\\')) { continue }\n"
        "            $drive = [System.IO.Path]::GetPathRoot($target)\n"
        "            if (-not $drive -or -not (Test-Path -LiteralPath $drive)) { continue }\n"
        "            if (-not (Test-Path -LiteralPath $target)) {\n"
        "                try {\n"
        "                    Remove-Item -LiteralPath $link.FullName -Force -ErrorAction Stop\n"
        "                    $removed++\n"
        "                } catch { 'SKIPPED|||' + (Clean $link.FullName) + '|||' + (Clean "
        "(Get-VantrelFailure "
        "$_)) }\n"
        "            }\n"
        "        }\n"
        "    }\n"
        "}\n"
        "$removed");

QString _diskCheckScript(const QString& driveLetter) {
    QString letter = driveLetter;
    letter = letter.remove(QLatin1Char(':')).trimmed().toUpper();
    if (letter.size() != 1 || letter[0] < QLatin1Char('A') || letter[0] > QLatin1Char('Z')) return {};
    return QStringLiteral("chkdsk ") % letter % QStringLiteral("`: /scan 2>&1 | Out-String");
}

namespace {

// A direct Defender script prints "OK" as its last line once the cmdlet returned, or "ERROR:" and the
// cmdlet's message from its catch; anything else (nothing, an error record) is a failure too.
QCoro::Task<ToolRun> runDefenderScript(QString script) {
    const PsResult run = co_await runPowerShell(std::move(script));
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    ToolRun result;
    result.output = run.output.trimmed();
    result.ok = run.ok() && _lastLineIsOk(result.output);
    // A run that printed nothing at all leaves the error empty: nothing says whether Defender acted.
    if (!result.ok && !(run.ok() && result.output.isEmpty())) {
        static const QString kPrefix = QStringLiteral("ERROR:");
        const QString last = result.output.section(QLatin1Char('\n'), -1).trimmed();
        result.error = !run.ok()                  ? run.error.trimmed()
                       : last.startsWith(kPrefix) ? last.mid(kPrefix.size()).trimmed()
                                                  : _unexpectedAnswer(result.output);
    }
    co_return result;
}

// The tool's exit code as the script's last line: PowerShell's own follows its last statement, and a
// tool that was refused or failed still prints something.
const QString kToolExitPrefix = QStringLiteral("TOOL-EXIT:");

// An elevated tool whose output is read as it is: it succeeded when the run did and the tool's exit code
// is one of `success` (each tool documents its own).
QCoro::Task<ToolRun> runElevatedTool(QString script, QList<int> success, QString tool) {
    const PsResult run = co_await runPowerShell(
        script + QStringLiteral("\n'") + kToolExitPrefix + QStringLiteral("' + $LASTEXITCODE"),
        _elevatedOptions());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    ToolRun result;
    QString output = run.output.trimmed();
    const qsizetype cut = output.lastIndexOf(QLatin1Char('\n'));
    const QString last = (cut < 0 ? output : output.mid(cut + 1)).trimmed();
    bool read = false;
    int code = 0;
    if (last.startsWith(kToolExitPrefix)) {
        code = last.mid(kToolExitPrefix.size()).trimmed().toInt(&read);
        output = cut < 0 ? QString() : output.left(cut).trimmed();
    }
    result.output = output;
    if (!run.ok()) {
        result.error = _runFailure(run);
    } else if (!read) {
        result.error = _unexpectedAnswer(run.output);
    } else if (!success.contains(code)) {
        result.error = output.isEmpty()
                           ? QStringLiteral("%1 a échoué (code %2).").arg(tool).arg(code)
                           : QStringLiteral("%1 a échoué (code %2) : %3").arg(tool).arg(code).arg(output);
    } else {
        result.ok = true;
    }
    co_return result;
}

}  // namespace

QCoro::Task<ToolRun> runDefenderQuickScan() {
    co_return co_await runDefenderScript(kDefenderQuickScanScript);
}

QCoro::Task<ToolRun> updateDefenderSignatures() {
    co_return co_await runDefenderScript(kDefenderSignaturesScript);
}

DriveOptimisations _parseDriveOptimisations(const QString& output) {
    DriveOptimisations result;
    const QList<QStringView> lines = scriptrecords::lines(output);
    result.complete = !lines.isEmpty() && lines.last().trimmed() == QLatin1String("DONE");
    for (const QStringView line : lines) {
        const QStringList parts = scriptrecords::recordFields(line);
        if (parts.size() < 3 || parts[0] != QLatin1String("VOLUME")) continue;
        const QString drive = parts[1] + QLatin1Char(':');
        if (parts.size() == 3 && parts[2] == QLatin1String("OK"))
            result.optimised << drive;
        else
            result.failed << drive % QStringLiteral(" (") %
                                 (parts.size() > 3 && !parts[3].isEmpty()
                                      ? parts[3]
                                      : QStringLiteral("erreur inconnue")) %
                                 QLatin1Char(')');
    }
    return result;
}

namespace {

// The volumes that failed, each with Windows' message, and those optimised beside them.
QString drivesFailure(const DriveOptimisations& drives) {
    const QString failed = QStringLiteral("échec sur ") + drives.failed.join(QStringLiteral(", "));
    if (drives.optimised.isEmpty())
        return QStringLiteral("Optimisation des disques non effectuée : ") + failed;
    return QStringLiteral("Optimisation des disques partiellement appliquée : ") +
           drives.optimised.join(QStringLiteral(", ")) + QStringLiteral(" optimisé(s), ") + failed;
}

}  // namespace

QCoro::Task<int> optimizeAllDrives() {
    const PsResult run = co_await runPowerShell(kOptimizeAllDrivesScript, _elevatedOptions());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (!run.ok())
        throw MaintenanceError(QStringLiteral("Optimisation des disques non effectuée : ") %
                               _runFailure(run));
    const DriveOptimisations drives = _parseDriveOptimisations(run.output);
    if (!drives.complete) {
        throw MaintenanceError(QStringLiteral("Optimisation des disques non confirmée : ") %
                               _unexpectedAnswer(run.output));
    }
    if (!drives.failed.isEmpty()) throw MaintenanceError(drivesFailure(drives));
    co_return int(drives.optimised.size());
}

// chkdsk: 0 no error, 1 errors found and fixed, 2 clean-up done or left for /f; 3 the disk could not be
// checked or errors remain unfixed, which is no clean check.
QCoro::Task<ToolRun> runDiskCheck() {
    static const QList<int> kSuccess{0, 1, 2};
    co_return co_await runElevatedTool(_diskCheckScript(QStringLiteral("C")), kSuccess,
                                       QStringLiteral("chkdsk"));
}

// sfc succeeds with 0 only.
QCoro::Task<ToolRun> runSystemFileRepair() {
    static const QList<int> kSuccess{0};
    co_return co_await runElevatedTool(kSystemFileRepairScript, kSuccess, QStringLiteral("sfc"));
}

QCoro::Task<bool> setWindowsFirewallEnabled() {
    co_return co_await _runConfirmedWrite(kEnableFirewallScript, true);
}

QCoro::Task<bool> isWindowsFirewallEnabled() {
    const std::optional<qint64> on = _parseDecimalCount(co_await _runPsChecked(kFirewallEnabledCountScript));
    if (!on) throw ReadingUnavailable(QStringLiteral("Windows n'a donné l'état d'aucun profil du pare-feu"));
    co_return *on > 0;
}

namespace {

// A failed action is listed with Windows' words for why, so the step's line names the cause.
QString failedAction(const QString& title, const QString& why) {
    return why.trimmed().isEmpty() ? title : title + QStringLiteral(" : ") + why.trimmed();
}

// Stops and disables one service for an upkeep bundle: done, or failed with why. Raises when PowerShell
// could not start, as every step of the bundle would fail the same way.
QCoro::Task<void> stopForUpkeep(QString serviceName, QString title, UpkeepActions& actions) {
    const ServiceChange change = co_await changeService(std::move(serviceName), false);
    if (!change.started) throw ProcessStartError(kPowerShellProgram, change.startFailure);
    if (change.done)
        actions.done << title;
    else
        actions.failed << failedAction(title, change.error);
}

}  // namespace

QCoro::Task<UpkeepActions> applySecurityHardening() {
    UpkeepActions actions;
    const QString firewall = QStringLiteral("Pare-feu Windows");
    const bool firewallOn = co_await setWindowsFirewallEnabled();
    (firewallOn ? actions.done : actions.failed) << firewall;
    co_await stopForUpkeep(QStringLiteral("RemoteRegistry"), QStringLiteral("Registre à distance"), actions);
    co_return actions;
}

QCoro::Task<int> repairBrokenShortcuts() {
    const PsResult run = co_await runPowerShell(kRepairBrokenShortcutsScript);
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    const QList<QStringView> lines = scriptrecords::lines(run.output);
    const std::optional<qint64> count =
        run.ok() && !lines.isEmpty() ? _parseDecimalCount(lines.last().toString()) : std::nullopt;
    if (!count) {
        // The script's own "ERROR:" line says why the shortcuts could not be read, else the run's error.
        const bool printed = !run.output.trimmed().isEmpty();
        const QString why =
            printed || run.error.trimmed().isEmpty() ? _unexpectedAnswer(run.output) : run.error.trimmed();
        throw MaintenanceError(QStringLiteral("Raccourcis non vérifiés : ") % why);
    }
    const int removed = int(std::min<qint64>(*count, std::numeric_limits<int>::max()));
    // Shortcuts Windows would not show, read or remove were not judged: the repair is only partly done.
    QStringList skipped;
    QString why;
    for (const QStringView line : lines) {
        const QStringList f = scriptrecords::recordFields(line);
        if (f.size() != 3 || f[0] != QLatin1String("SKIPPED")) continue;
        skipped << f[1];
        if (why.isEmpty()) why = f[2];
    }
    if (!skipped.isEmpty()) {
        throw MaintenanceError(
            QStringLiteral("Raccourcis vérifiés en partie : %1 supprimé(s), %2 non vérifié(s) "
                           "(%3 : %4)")
                .arg(removed)
                .arg(skipped.size())
                .arg(skipped.first(), why));
    }
    co_return removed;
}

QCoro::Task<UpkeepActions> applyPrivacyMaintenance() {
    UpkeepActions actions;
    for (const WindowsFeatureInfo& feature : getToggleableFeatures()) {
        if (feature.category != QLatin1String("privacy")) continue;
        co_await stopForUpkeep(feature.serviceName, feature.title, actions);
    }
    // The two settings are done once Windows confirmed every value they write.
    const QString tips = QStringLiteral("Suggestions Windows");
    try {
        co_await setWindowsTipsEnabled(false);
        actions.done << tips;
    } catch (const ProcessStartError&) {
        throw;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostService] suggestions not turned off:" << e.what();
        actions.failed << failedAction(tips, QString::fromUtf8(e.what()));
    }
    const QString cloud = QStringLiteral("Presse-papiers cloud");
    try {
        co_await setCloudClipboardEnabled(false);
        actions.done << cloud;
    } catch (const ProcessStartError&) {
        throw;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostService] cloud clipboard not turned off:" << e.what();
        actions.failed << failedAction(cloud, QString::fromUtf8(e.what()));
    }
    co_return actions;
}

}  // namespace vantrel::BoostService
