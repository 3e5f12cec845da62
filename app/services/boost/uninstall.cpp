#include "app/services/boost/uninstall.h"

#include "app/common/json.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QDebug>
#include <QRegularExpression>

#include <exception>
#include <optional>

namespace vantrel::BoostService {

namespace {

// One removal run: gone when it printed "OK", which it does only once the item is gone; marked for
// deletion at the next start of Windows when it printed "RESTART:" (a service that still runs);
// otherwise refused, with why not in Windows' words where Windows gave them.
struct Removal {
    enum class Kind { Gone, AtRestart, Refused };
    Kind kind = Kind::Refused;
    QString why;
};

QCoro::Task<Removal> removal(QString script, bool elevated) {
    PsOptions options;
    options.elevated = elevated;
    const PsResult run = co_await runPowerShell(std::move(script), options);
    const QString output = run.output.trimmed();
    if (run.ok() && output == QLatin1String("OK")) co_return Removal{Removal::Kind::Gone, {}};
    if (run.ok() && output.startsWith(QLatin1String("RESTART:")) && !output.contains(QLatin1Char('\n')))
        co_return Removal{Removal::Kind::AtRestart, output.mid(8).trimmed()};
    QString why;
    switch (run.status) {
        case PsStatus::NotStarted:
        case PsStatus::TimedOut:
        case PsStatus::Declined:
            why = _readFailure(run).why;
            break;
        case PsStatus::Error:
            why = run.error.trimmed();
            break;
        case PsStatus::Ok: {
            const qsizetype at = output.lastIndexOf(QLatin1String("ERROR:"));
            if (at >= 0) why = output.mid(at + 6).trimmed();
            break;
        }
    }
    if (why.isEmpty()) why = QStringLiteral("la suppression n'a pas été confirmée");
    qDebug().noquote() << "[BoostUninstall] removal not confirmed:" << why;
    co_return Removal{Removal::Kind::Refused, why};
}

QCoro::Task<std::optional<QString>> removalFailure(QString script, bool elevated) {
    const Removal done = co_await removal(std::move(script), elevated);
    if (done.kind == Removal::Kind::Gone) co_return std::nullopt;
    co_return done.kind == Removal::Kind::Refused ? done.why
                                                  : QStringLiteral("la suppression n'a pas été confirmée");
}

QStringList textItems(const Json& object, const char* key) {
    QStringList items;
    const Json* array = jsonArray(object, key);
    if (!array) return items;
    for (const Json& item : *array) {
        QString text;
        if (item.is_string())
            text = toQ(item.get<std::string>());
        else if (!item.is_null())
            text = QString::fromUtf8(dumpJson(item));
        // An empty path names nothing that could be removed.
        if (!text.isEmpty()) items << text;
    }
    return items;
}

}  // namespace

QString _normalizeUninstallCommand(const QString& command) {
    QString trimmed = command.trimmed();
    if (!trimmed.toLower().startsWith(QLatin1String("msiexec"))) return trimmed;
    const qsizetype at = trimmed.indexOf(QLatin1String("/i"), 0, Qt::CaseInsensitive);
    if (at < 0) return trimmed;
    QString normalized = trimmed;
    normalized.replace(at, 2, QStringLiteral("/X"));
    return normalized;
}

QString _launchStoreUninstallScript(const QString& packageFullName) {
    // The removal's own outcome is not trusted: "OK" only once the package is no longer installed.
    return QStringLiteral("$pkg = ") % _psQuoted(packageFullName) %
           QStringLiteral(
               "\n"
               "$failure = ''\n"
               "try { Remove-AppxPackage -Package $pkg -ErrorAction Stop } catch { $failure = "
               "$_.Exception.Message }\n"
               "try {\n"
               "  if (@(Get-AppxPackage -ErrorAction Stop | Where-Object { $_.PackageFullName -eq $pkg "
               "}).Count "
               "-eq 0) { 'OK'; return }\n"
               "} catch { if ($failure -eq '') { $failure = $_.Exception.Message } }\n"
               "if ($failure -eq '') { $failure = 'the package is still installed' }\n"
               "'ERROR:' + $failure");
}

namespace {

// Whether a registry key or a folder is still there. Only Windows' "not found" is an absence: a check it
// refused (a key this user may not read) ends the run with an error, so a program nobody could look at
// is never reported removed. A hidden folder counts (-Force).
const QString kPresenceFunction = QStringLiteral(
    "function Test-Present([string]$p) {\n"
    "  if ([string]::IsNullOrWhiteSpace($p)) { return $false }\n"
    "  try {\n"
    "    if ($p -match '^(Microsoft\\.PowerShell\\.Core\\\\)?Registry::|^HK[A-Z]*:') {\n"
    "      $null = Get-ItemProperty -LiteralPath $p -ErrorAction Stop\n"
    "    } else {\n"
    "      $null = Get-Item -LiteralPath $p -Force -ErrorAction Stop\n"
    "    }\n"
    "    return $true\n"
    "  } catch {\n"
    "    if ($_.CategoryInfo.Category -eq 'ObjectNotFound') { return $false }\n"
    "    [Console]::Error.WriteLine($_.Exception.Message)\n"
    "    exit 1\n"
    "  }\n"
    "}\n");

}  // namespace

QString _launchUninstallScript(const QString& command, const QString& registryPath,
                               const QString& installLocation) {
    return kPresenceFunction % QStringLiteral("$cmd = ") % _psQuoted(command) %
           QStringLiteral("\n$regPath = ") % _psQuoted(registryPath) % QStringLiteral("\n$installLoc = ") %
           _psQuoted(installLocation) %
           QStringLiteral(
               "\n"
               "$argList = ''\n"
               "$end = -1\n"
               "if ($cmd.Length -gt 2 -and $cmd.StartsWith('\"')) { $end = $cmd.IndexOf('\"', 2) }\n"
               "if ($end -gt 1) {\n"
               "  $exe = $cmd.Substring(1, $end - 1).Trim()\n"
               "  $argList = $cmd.Substring($end + 1).Trim()\n"
               "} else {\n"
               "  $parts = $cmd -split '\\s+', 2\n"
               "  $exe = $parts[0]\n"
               "  if ($parts.Count -gt 1) { $argList = $parts[1].Trim() }\n"
               "}\n"
               // What is tracked is what existed before the uninstaller ran: a key it removes at once
               // is then a removal seen at the first poll, not a program tracked by its folder alone.
               "$trackReg = Test-Present $regPath\n"
               "$trackDir = Test-Present $installLoc\n"
               "try {\n"
               "  if ($argList -ne '') {\n"
               "    $proc = Start-Process -FilePath $exe -ArgumentList $argList -PassThru -ErrorAction Stop\n"
               "  } else {\n"
               "    $proc = Start-Process -FilePath $exe -PassThru -ErrorAction Stop\n"
               "  }\n"
               "} catch {\n"
               "  'ERROR:' + $_.Exception.Message\n"
               "  return\n"
               "}\n"
               "if (-not $trackReg -and -not $trackDir) {\n"
               "  if ($proc) {\n"
               "    if ($proc.WaitForExit(300000)) { 'OK' } else {\n"
               "      try { $proc.Kill() } catch { [Console]::Error.WriteLine('the uninstaller could not be "
               "stopped: ' + $_.Exception.Message) }\n"
               "      'TIMEOUT'\n"
               "    }\n"
               "  } else { 'OK' }\n"
               "  return\n"
               "}\n"
               // Tracked by its folder alone, the program is gone only with its folder: an uninstaller
               // that ended (cancelled, or handing over to another process) proves nothing.
               "for ($i = 0; $i -lt 300; $i++) {\n"
               "  Start-Sleep -Seconds 2\n"
               "  if ($trackReg) {\n"
               "    if (-not (Test-Present $regPath)) { 'OK'; return }\n"
               "    if ($proc -and $proc.HasExited) {\n"
               "      Start-Sleep -Seconds 3\n"
               "      if (-not (Test-Present $regPath)) { 'OK'; return }\n"
               "    }\n"
               "  } elseif (-not (Test-Present $installLoc)) { 'OK'; return }\n"
               "}\n"
               "if ($trackReg) { $gone = -not (Test-Present $regPath) } else { $gone = -not (Test-Present "
               "$installLoc) }\n"
               "if ($gone) { 'OK' } else { 'TIMEOUT' }");
}

QString _isAppGoneScript(const QString& registryPath, const QString& installLocation) {
    return kPresenceFunction % QStringLiteral("$regPath = ") % _psQuoted(registryPath) %
           QStringLiteral("\n$installLoc = ") % _psQuoted(installLocation) %
           QStringLiteral(
               "\n"
               "$regGone = -not (Test-Present $regPath)\n"
               "$dirGone = -not (Test-Present $installLoc)\n"
               "if ($regGone -and $dirGone) { 'GONE' } else { 'PRESENT' }");
}

QString _scanResidualScript(const QString& name, const QString& installLocation,
                            const QString& registryPath) {
    return QStringLiteral("$appName = ") % _psQuoted(name) % QStringLiteral("\n$installLoc = ") %
           _psQuoted(installLocation) % QStringLiteral("\n$regPath = ") % _psQuoted(registryPath) %
           QStringLiteral(
               "\n"
               "$files = @()\n"
               "$dirs = @()\n"
               "$regKeys = @()\n"
               "$services = @()\n"
               // A place that is not there holds no leftover; one Windows would not list is unknown, not
               // clean: the scan fails with Windows' words and the place.
               "function Get-Listed([string]$Path, [switch]$Directory, [switch]$File) {\n"
               "  if (-not $Path) { return @() }\n"
               "  try {\n"
               "    if ($Directory) { return @(Get-ChildItem -LiteralPath $Path -Directory -Force "
               "-ErrorAction Stop) }\n"
               "    if ($File) { return @(Get-ChildItem -LiteralPath $Path -File -Force -ErrorAction Stop) "
               "}\n"
               "    return @(Get-ChildItem -LiteralPath $Path -ErrorAction Stop)\n"
               "  } catch {\n"
               "    if ([string]$_.CategoryInfo.Category -eq 'ObjectNotFound') { return @() }\n"
               "    [Console]::Error.WriteLine($Path + ' : ' + $_.Exception.Message)\n"
               "    exit 1\n"
               "  }\n"
               "}\n"
               "if (-not [string]::IsNullOrWhiteSpace($installLoc) -and (Test-Path -LiteralPath $installLoc "
               "-PathType Container)) { $dirs += $installLoc }\n"
               "$searchName = $appName -replace '[<>:\"/\\\\|?*]', ''\n"
               "if ($searchName.Length -gt 3) {\n"
               "  $pattern = '*' + [WildcardPattern]::Escape($searchName) + '*'\n"
               "  $local = $env:LOCALAPPDATA\n"
               "  $bases = @($env:ProgramFiles, $env:ProgramW6432, $local, $env:APPDATA)\n"
               "  if ($local) { $bases += @((Join-Path $local 'Programs'), (Join-Path $local 'Temp')) }\n"
               "  $bases += $env:ProgramData\n"
               "  foreach ($base in $bases) {\n"
               "    foreach ($d in (Get-Listed $base -Directory)) {\n"
               "      if ($d.Name -like $pattern -and $dirs -notcontains $d.FullName) { $dirs += $d.FullName "
               "}\n"
               "    }\n"
               "  }\n"
               "  foreach ($f in (Get-Listed $env:TEMP -File)) {\n"
               "    if ($f.Name -like $pattern) { $files += $f.FullName }\n"
               "  }\n"
               "  foreach ($root in @('HKLM:\\Software\\', 'HKLM:\\Software\\WOW6432Node\\', "
               "'HKCU:\\Software\\')) {\n"
               "    foreach ($k in (Get-Listed $root)) {\n"
               "      if ($k.PSChildName -like $pattern) { $regKeys += $k.PSPath }\n"
               "    }\n"
               "  }\n"
               "}\n"
               "if (-not [string]::IsNullOrWhiteSpace($regPath) -and (Test-Path -LiteralPath $regPath) -and "
               "$regKeys -notcontains $regPath) { $regKeys += $regPath }\n"
               "$serviceImages = [ordered]@{}\n"
               // Services Windows would not list are unknown, not absent: the scan fails instead.
               "try { $allServices = @(Get-CimInstance -ClassName Win32_Service -ErrorAction Stop) }\n"
               "catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n"
               "foreach ($s in $allServices) {\n"
               "  $name = [string]$s.Name\n"
               "  $image = [string]$s.PathName\n"
               "  $byName = $searchName.Length -gt 3 -and ($name -like $pattern -or [string]$s.DisplayName "
               "-like $pattern)\n"
               "  $inFolder = -not [string]::IsNullOrWhiteSpace($installLoc) -and "
               "$image.IndexOf($installLoc, [StringComparison]::OrdinalIgnoreCase) -ge 0\n"
               "  if (($byName -or $inFolder) -and $name -ne '' -and $services -notcontains $name) {\n"
               "    $services += $name\n"
               "    $serviceImages[$name] = $image\n"
               "  }\n"
               "}\n"
               "[ordered]@{ files = @($files); dirs = @($dirs); regKeys = @($regKeys); services = "
               "@($services); serviceImages = $serviceImages } | ConvertTo-Json -Depth 3 -Compress");
}

QHash<QString, QString> _parseServiceImages(const QString& output) {
    QHash<QString, QString> images;
    const std::optional<Json> parsed = parseJson(output.trimmed());
    if (!parsed || !parsed->is_object()) return images;
    const auto it = parsed->find("serviceImages");
    if (it == parsed->end() || !it->is_object()) return images;
    for (auto entry = it->begin(); entry != it->end(); ++entry)
        if (entry.value().is_string()) images.insert(toQ(entry.key()), toQ(entry.value().get<std::string>()));
    return images;
}

namespace {

// '/' as separator, lower case, no trailing separator: how Windows compares the paths of one volume.
QString comparablePath(QString path) {
    path = path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path.toLower();
}

bool isInside(const QString& path, const QString& folder) {
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

QString _serviceProgramFile(const QString& imagePath, const QString& windowsFolder) {
    QString text = imagePath.trimmed();
    QString file;
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        file = close > 1 ? text.mid(1, close - 1) : QString();
    } else {
        // An unquoted path ends with its program's extension; what follows is arguments.
        static const QRegularExpression kProgram(QStringLiteral("^(.*?\\.(exe|sys|dll))(\\s|$)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = kProgram.match(text);
        file = m.hasMatch() ? m.captured(1) : text.section(QLatin1Char(' '), 0, 0);
    }
    file = file.trimmed();
    if (file.startsWith(QLatin1String("\\??\\"))) file = file.mid(4);
    const QString windows = windowsFolder.trimmed();
    for (const QLatin1String root :
         {QLatin1String("\\SystemRoot\\"), QLatin1String("%SystemRoot%\\"), QLatin1String("%windir%\\")}) {
        if (file.startsWith(root, Qt::CaseInsensitive))
            return windows.isEmpty() ? QString() : windows + QLatin1Char('\\') + file.mid(root.size());
    }
    // A relative image path (drivers are often "System32\drivers\x.sys") is relative to the Windows
    // folder.
    static const QRegularExpression kAbsolute(QStringLiteral("^([A-Za-z]:[\\\\/]|[\\\\/]{2})"));
    bool absolute = kAbsolute.match(file).hasMatch();
#ifndef Q_OS_WIN
    absolute = absolute || file.startsWith(QLatin1Char('/'));  // where '/' is the root of everything
#endif
    if (!file.isEmpty() && !absolute)
        return windows.isEmpty() ? QString() : windows + QLatin1Char('\\') + file;
    return file;
}

bool _isProgramsOwnService(const QString& imagePath, const QString& installFolder,
                           const QString& windowsFolder) {
    const QString folder = comparablePath(installFolder);
    const QString file = comparablePath(_serviceProgramFile(imagePath, windowsFolder));
    if (folder.isEmpty() || file.isEmpty() || file.contains(QLatin1String("/../"))) return false;
    // The service host runs Windows' own services and those of many programs at once.
    if (file.endsWith(QLatin1String("/svchost.exe"))) return false;
    const QString windows = comparablePath(windowsFolder);
    static const QRegularExpression kWindowsOnAnyDrive(QStringLiteral("^[a-z]:/windows/"));
    if (isInside(file, windows) || kWindowsOnAnyDrive.match(file).hasMatch()) return false;
    return isInside(file, folder);
}

ResidualScanResult _parseResidualScan(const QString& output) {
    const std::optional<Json> parsed = parseJson(output.trimmed());
    if (!parsed || !parsed->is_object()) return {};
    return {textItems(*parsed, "files"), textItems(*parsed, "dirs"), textItems(*parsed, "regKeys"),
            textItems(*parsed, "services")};
}

namespace {

// The end of every removal: "OK" only once the item is confirmed gone (Test-Present: only Windows' "not
// found" is an absence, a check it refused ends the run with its error); otherwise Windows' reason.
const QString kRemovalVerdict = QStringLiteral(
    "if (-not (Test-Present $p)) { 'OK' }\n"
    "elseif ($why) { 'ERROR:' + ($why -replace '\\s+', ' ') }\n"
    "else { 'ERROR:' + \"l'élément est toujours présent\" }");

}  // namespace

QString _removeFileScript(const QString& path) {
    return kPresenceFunction % QStringLiteral("$p = ") % _psQuoted(path) %
           QStringLiteral(
               "\n"
               "$why = ''\n"
               "try { Remove-Item -LiteralPath $p -Force -ErrorAction Stop } catch { $why = "
               "$_.Exception.Message }\n") %
           kRemovalVerdict;
}

QString _removeFolderScript(const QString& path) {
    // Windows PowerShell's Remove-Item -Recurse walks into junctions and symbolic links and empties
    // their targets (a mod manager's links lead into other games). Directory.Delete removes a link as
    // an entry and never goes through it; read-only files, which it refuses, are made writable first,
    // again without passing through a link.
    return kPresenceFunction % QStringLiteral("$p = ") % _psQuoted(path) %
           QStringLiteral(
               "\n"
               "$why = ''\n"
               "function Clear-ReadOnlyInside([System.IO.DirectoryInfo]$dir) {\n"
               "  foreach ($e in $dir.GetFileSystemInfos()) {\n"
               "    if ($e.Attributes -band [System.IO.FileAttributes]::ReparsePoint) { continue }\n"
               "    if ($e.Attributes -band [System.IO.FileAttributes]::ReadOnly) { $e.Attributes = "
               "$e.Attributes -bxor [System.IO.FileAttributes]::ReadOnly }\n"
               "    if ($e -is [System.IO.DirectoryInfo]) { Clear-ReadOnlyInside $e }\n"
               "  }\n"
               "}\n"
               "if (Test-Path -LiteralPath $p -PathType Container) {\n"
               "  try { [System.IO.Directory]::Delete($p, $true) } catch {\n"
               "    try {\n"
               "      $top = New-Object System.IO.DirectoryInfo -ArgumentList $p\n"
               "      if (-not ($top.Attributes -band [System.IO.FileAttributes]::ReparsePoint)) { "
               "Clear-ReadOnlyInside $top }\n"
               "      [System.IO.Directory]::Delete($p, $true)\n"
               "    } catch {\n"
               // The method's own reason, without the "Exception calling" wrapping around it.
               "      $e = $_.Exception\n"
               "      while ($e.InnerException) { $e = $e.InnerException }\n"
               "      $why = $e.Message\n"
               "    }\n"
               "  }\n"
               "}\n") %
           kRemovalVerdict;
}

QString _removeRegistryKeyScript(const QString& key) {
    return kPresenceFunction % QStringLiteral("$p = ") % _psQuoted(key) %
           QStringLiteral(
               "\n"
               "$why = ''\n"
               "try { Remove-Item -LiteralPath $p -Recurse -Force -ErrorAction Stop } catch { $why = "
               "$_.Exception.Message }\n") %
           kRemovalVerdict;
}

QString _removeServiceScript(const QString& serviceName) {
    // sc.exe delete: 0 deleted; 1072 already marked for deletion; 1060 no such service. A service that
    // still runs (its stop refused, or one that does not stop) is only marked for deletion: Windows
    // keeps it, listed, until its last handle closes, at the latest until the next start of Windows. So
    // whatever sc.exe answered, Windows' own list decides: only its "not found" (ObjectNotFound) is a
    // service gone; still listed after a delete Windows took is "RESTART:" (with why it did not stop);
    // a lookup Windows refused proves nothing.
    return QStringLiteral("$n = ") % _psQuoted(serviceName) %
           QStringLiteral(
               "\n"
               "$stopWhy = ''\n"
               "try { Stop-Service -Name $n -Force -ErrorAction Stop } catch { $stopWhy = "
               "$_.Exception.Message }\n"
               "$said = ''\n"
               "$code = -1\n"
               "try {\n"
               "  $said = (& sc.exe delete $n 2>&1 | Out-String)\n"
               "  $code = $LASTEXITCODE\n"
               "} catch { $said = $_.Exception.Message }\n"
               "$said = ($said -replace '\\s+', ' ').Trim()\n"
               "$verdict = ''\n"
               "try {\n"
               "  $null = Get-Service -Name $n -ErrorAction Stop\n"
               "  if ($code -eq 0 -or $code -eq 1072) { $verdict = 'RESTART:' + ($stopWhy -replace '\\s+', ' "
               "') }\n"
               "  elseif ($said) { $verdict = 'ERROR:' + $said } else { $verdict = 'ERROR:sc.exe ' + $code "
               "}\n"
               "} catch {\n"
               "  if ($_.CategoryInfo.Category -eq 'ObjectNotFound') { $verdict = 'OK' }\n"
               "  else { $verdict = 'ERROR:' + $_.Exception.Message }\n"
               "}\n"
               "$verdict");
}

namespace {

void noteRefusal(ResidualCleanResult& result, QStringList& into, const QString& item, const QString& why) {
    into << item;
    result.reasons << item + QStringLiteral(" : ") + why;
}

}  // namespace

QCoro::Task<ResidualCleanResult> cleanResidualFiles(ResidualScanResult scan) {
    ResidualCleanResult result;
    if (scan.isEmpty()) co_return result;
    for (const QString& file : scan.files) {
        const std::optional<QString> failure = co_await removalFailure(_removeFileScript(file), false);
        if (failure)
            noteRefusal(result, result.refused.files, file, *failure);
        else
            ++result.removed;
    }
    for (const QString& dir : scan.dirs) {
        const std::optional<QString> failure = co_await removalFailure(_removeFolderScript(dir), false);
        if (failure)
            noteRefusal(result, result.refused.dirs, dir, *failure);
        else
            ++result.removed;
    }
    for (const QString& key : scan.regKeys) {
        const std::optional<QString> failure = co_await removalFailure(_removeRegistryKeyScript(key), false);
        if (failure)
            noteRefusal(result, result.refused.regKeys, key, *failure);
        else
            ++result.removed;
    }
    for (const QString& service : scan.services) {
        // Only a name of the strict form reaches a script, and an elevated one at that.
        if (!_isServiceName(service)) {
            noteRefusal(result, result.refused.services, service,
                        QStringLiteral("ce n'est pas un nom de service Windows"));
            continue;
        }
        const Removal done = co_await removal(_removeServiceScript(service), true);
        if (done.kind == Removal::Kind::Gone) {
            ++result.removed;
        } else if (done.kind == Removal::Kind::AtRestart) {
            result.atRestart.services << service;
            QString note = service + QStringLiteral(" : marqué pour suppression, supprimé au redémarrage");
            if (!done.why.isEmpty())
                note += QStringLiteral(" (arrêt refusé : ") + done.why + QLatin1Char(')');
            result.restartNotes << note;
        } else {
            noteRefusal(result, result.refused.services, service, done.why);
        }
    }
    co_return result;
}

}  // namespace vantrel::BoostService
