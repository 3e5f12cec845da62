// Download and installation of one driver package by the driver scanner.
#include "app/services/boost/runner.h"
#include "app/services/driver_scanner_service.h"

#include "app/platform/private_folder.h"
#include "app/platform/user_folders.h"
#include "app/services/boost/script_values.h"
#include "app/services/driver_scanner_detail.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <exception>

namespace vantrel::DriverScannerService {

using detail::field;
using detail::fields;
using detail::flattened;
using detail::markerLine;

namespace {

const char kInstallTag[] = "[DriverInstall]";

QString signatureMessage() {
    return QStringLiteral("Signature du paquet pilote invalide : installation annulée.");
}

bool isTrue(const QString& text) {
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

DriverInstallResultInfo failed(const QString& message, const QString& rawOutput = {}) {
    return DriverInstallResultInfo{false, false, message, rawOutput};
}

// A new folder "<temp>/<prefix><8 hex digits>" that only administrators (or, in a process without
// elevation, the user) can write into. The application runs installers from it with administrator
// rights, so no other process of the user may put or swap a file there. Null and a reason on failure.
QString makeElevatedFolder(const QString& prefix, QString* why) {
    const QString temp = UserFolders::temp();
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        *why = QStringLiteral("no temporary folder");
        return QString();
    }
    std::string reason;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = prefix % QUuid::createUuid().toString(QUuid::Id128).left(8);
        QString path = QDir(temp).filePath(name);
        if (platform::createElevatedPrivateFolder(path.toUtf8().toStdString(), &reason)) return path;
        if (!QFileInfo::exists(path)) break;  // a real failure, not a name already taken
    }
    *why = QString::fromStdString(reason);
    return QString();
}

QString whatOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

// --- Download ---

QString _downloadScript(const QString& url, const QString& target) {
    return QStringLiteral(
               "$client = $null\n"
               "try {\n"
               "  [Net.ServicePointManager]::SecurityProtocol = [Net.SecurityProtocolType]::Tls12\n"
               "  $target = ") %
           BoostService::_psQuoted(target) %
           QStringLiteral(
               "\n"
               "  $client = New-Object System.Net.WebClient\n"
               "  $client.Headers.Add('User-Agent', 'Vantrel/1.0')\n"
               "  $client.DownloadFile(") %
           BoostService::_psQuoted(url) %
           QStringLiteral(
               ", $target)\n"
               "  if (Test-Path -LiteralPath $target) { \"DL_OK|||$target\" } else { 'DL_FAIL|||File not "
               "found "
               "after download' }\n"
               "} catch {\n"
               "  \"DL_ERROR|||$($_.Exception.Message)\"\n"
               "} finally {\n"
               "  if ($client) { $client.Dispose() }\n"
               "}");
}

std::optional<QString> _parseDownload(const QString& output, const QString& target) {
    if (markerLine(output, QLatin1String("DL_OK|||")).isNull()) return std::nullopt;
    // The script's word alone is not enough: the file must be where the installer will look for it.
    if (!QFileInfo(target).isFile()) return std::nullopt;
    return target;
}

QCoro::Task<std::optional<QString>> downloadDriver(DriverPackage package) {
    if (package.updateIdOrUrl.isEmpty() || package.installMethod == QLatin1String("windows_update")) {
        co_return std::nullopt;
    }
    const QString url = package.updateIdOrUrl;
    // The address comes from a vendor's web reply. Only HTTPS is fetched: WebClient would also read a
    // file share or a plain-HTTP address that anyone on the way could answer.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty()) {
        qDebug().noquote() << kInstallTag << "download refused: not an HTTPS address";
        co_return std::nullopt;
    }
    try {
        QString why;
        const QString folder = makeElevatedFolder(QStringLiteral("vantrel_driver_"), &why);
        if (folder.isNull()) {
            qDebug().noquote() << kInstallTag << "no download folder:" << why;
            co_return std::nullopt;
        }
        const QString lower = url.toLower();
        const QString extension = lower.endsWith(QLatin1String(".zip"))   ? QStringLiteral("zip")
                                  : lower.endsWith(QLatin1String(".inf")) ? QStringLiteral("inf")
                                                                          : QStringLiteral("exe");
        const QString target = QDir::toNativeSeparators(folder % QStringLiteral("/driver_") % package.source %
                                                        QLatin1Char('.') % extension);
        const QString output = co_await BoostService::_runPsDirect(_downloadScript(url, target));
        co_return _parseDownload(output, target);
    } catch (const std::exception& e) {
        qDebug().noquote() << kInstallTag << "download failed:" << e.what();
    }
    co_return std::nullopt;
}

// --- Dispatch ---

bool _shouldShowInstallerWindow(const DriverPackage& package) {
    const QString source = package.source.trimmed().toLower();
    const QString component = package.component.trimmed().toLower();
    return source == QLatin1String("nvidia") || source == QLatin1String("amd") ||
           component.contains(QLatin1String("carte graphique")) || component.contains(QLatin1String("gpu"));
}

QCoro::Task<DriverInstallResultInfo> installDownloaded(QString path, DriverPackage package) {
    const QString lower = path.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? lower.mid(dot + 1) : QString();
    const QString method = package.installMethod;
    if (method == QLatin1String("silent_exe")) {
        co_return co_await _installSilentExe(path, package.silentArgs, _shouldShowInstallerWindow(package));
    }
    if (method == QLatin1String("pnputil_inf")) {
        if (extension == QLatin1String("zip")) co_return co_await _installFromZip(path);
        co_return co_await _installInf(path);
    }
    if (method == QLatin1String("dism")) co_return co_await _installDism(path);
    co_return failed(QStringLiteral("Methode d'installation non supportee."));
}

// --- Silent installer ---

// The signature is checked and the program started by one script, from a folder only administrators
// can write into, so the program that starts is the one that was checked. Success is the installers'
// common convention: 0, 3010 (installed, restart needed) and 1641 (installed, restart started). 1 is a
// failure for every installer framework (NSIS, Inno Setup, InstallShield): never a success.
QString _silentExeScript(const QString& path, const QString& silentArgs, bool showWindow) {
    const QString arguments = silentArgs.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" -ArgumentList ") % BoostService::_psQuoted(silentArgs);
    return QStringLiteral("try {\n  $file = ") % BoostService::_psQuoted(path) %
           QStringLiteral(
               "\n"
               "  $sig = Get-AuthenticodeSignature -LiteralPath $file\n"
               "  if ($sig.Status -ne 'Valid') { \"SIG_FAIL|||$($sig.Status)|||$($sig.StatusMessage)\"; "
               "return }\n"
               "  $proc = Start-Process -FilePath $file") %
           arguments % QStringLiteral(" -WindowStyle ") %
           (showWindow ? QStringLiteral("Normal") : QStringLiteral("Hidden")) %
           QStringLiteral(
               " -Wait -PassThru\n"
               "  $exitCode = $proc.ExitCode\n"
               "  if ($exitCode -eq 0 -or $exitCode -eq 3010 -or $exitCode -eq 1641) {\n"
               "    $reboot = if ($exitCode -eq 3010 -or $exitCode -eq 1641) { 'True' } else { 'False' }\n"
               "    \"EXE_OK|||$exitCode|||$reboot\"\n"
               "  } else {\n"
               "    \"EXE_FAIL|||$exitCode\"\n"
               "  }\n"
               "} catch {\n"
               "  \"EXE_ERROR|||$_\"\n"
               "}");
}

DriverInstallResultInfo _parseSilentExe(const QString& output) {
    if (!markerLine(output, QLatin1String("SIG_FAIL|||")).isNull()) return failed(signatureMessage(), output);
    const QString ok = markerLine(output, QLatin1String("EXE_OK"));
    if (!ok.isNull()) {
        return DriverInstallResultInfo{true, isTrue(field(fields(ok), 2)),
                                       QStringLiteral("Driver installé avec succès."), output};
    }
    return failed(QStringLiteral("Échec installation (") % flattened(output) % QLatin1Char(')'), output);
}

QCoro::Task<DriverInstallResultInfo> _installSilentExe(QString path, QString silentArgs, bool showWindow) {
    try {
        const QString output =
            co_await BoostService::_runPsDirect(_silentExeScript(path, silentArgs, showWindow));
        co_return _parseSilentExe(output);
    } catch (const std::exception& e) {
        co_return failed(QStringLiteral("Erreur : ") % whatOf(e));
    }
}

// --- INF through pnputil ---

// Exit code 3010 is pnputil's "installed, restart needed": a success. Windows' own driver-signing rules
// decide whether the INF is accepted; nothing here forces an unsigned driver in. pnputil says why it
// refused on standard error: under the run's "SilentlyContinue" those lines would be dropped, so the call
// runs under "Continue" and they come back as text for the failure message.
QString _infScript(const QString& path) {
    return QStringLiteral("try {\n  $file = ") % BoostService::_psQuoted(path) %
           QStringLiteral(
               "\n"
               "  $ErrorActionPreference = 'Continue'\n"
               "  $result = (& pnputil /add-driver $file /install 2>&1 | ForEach-Object { if ($_ -is "
               "[System.Management.Automation.ErrorRecord]) { $_.Exception.Message } else { $_ } } | "
               "Out-String)\n"
               "  $code = $LASTEXITCODE\n"
               "  if ($code -eq 0 -or $code -eq 3010) {\n"
               "    $reboot = if ($code -eq 3010 -or $result -match 'redemarr|restart|reboot') { 'True' } "
               "else { "
               "'False' }\n"
               "    \"INF_OK|||$reboot|||$result\"\n"
               "  } else {\n"
               "    \"INF_FAIL|||$code|||$result\"\n"
               "  }\n"
               "} catch {\n"
               "  \"INF_ERROR|||$_\"\n"
               "}");
}

DriverInstallResultInfo _parseInf(const QString& output) {
    const QString ok = markerLine(output, QLatin1String("INF_OK"));
    if (!ok.isNull()) {
        return DriverInstallResultInfo{true, isTrue(field(fields(ok), 1)),
                                       QStringLiteral("Driver installé via pnputil."), output};
    }
    return failed(QStringLiteral("Échec pnputil : ") % flattened(output), output);
}

QCoro::Task<DriverInstallResultInfo> _installInf(QString path) {
    try {
        const QString output = co_await BoostService::_runPsDirect(_infScript(path));
        co_return _parseInf(output);
    } catch (const std::exception& e) {
        co_return failed(QStringLiteral("Erreur pnputil : ") % whatOf(e));
    }
}

// --- Archive ---

// The application chooses and creates the extraction folder (administrators only) before the script
// writes into it. A setup program found in the archive starts only after its signature checked valid.
QString _zipScript(const QString& path, const QString& extractFolder) {
    return QStringLiteral("try {\n  $zip = ") % BoostService::_psQuoted(path) %
           QStringLiteral("\n  $dest = ") % BoostService::_psQuoted(extractFolder) %
           QStringLiteral(
               "\n"
               "  Expand-Archive -LiteralPath $zip -DestinationPath $dest -Force\n"
               "  $infs = @(Get-ChildItem -LiteralPath $dest -Recurse -File -Filter '*.inf' | Select-Object "
               "-First "
               "10)\n"
               "  if ($infs.Count -eq 0) {\n"
               "    $setup = Get-ChildItem -LiteralPath $dest -Recurse -File -Filter 'setup.exe' | "
               "Select-Object "
               "-First 1\n"
               "    if ($setup) {\n"
               "      $sig = Get-AuthenticodeSignature -LiteralPath $setup.FullName\n"
               "      if ($sig.Status -ne 'Valid') { "
               "\"ZIP_SIG_FAIL|||$($sig.Status)|||$($sig.StatusMessage)\"; "
               "return }\n"
               "      $proc = Start-Process -FilePath $setup.FullName -ArgumentList '/s /v\"/qn\"' "
               "-WindowStyle "
               "Hidden -Wait -PassThru\n"
               "      if ($proc.ExitCode -eq 0 -or $proc.ExitCode -eq 3010 -or $proc.ExitCode -eq 1641) {\n"
               "        $reboot = if ($proc.ExitCode -eq 3010 -or $proc.ExitCode -eq 1641) { 'True' } else { "
               "'False' }\n"
               "        \"ZIP_EXE_OK|||$reboot\"\n"
               "      } else {\n"
               "        \"ZIP_EXE_FAIL|||$($proc.ExitCode)\"\n"
               "      }\n"
               "    } else {\n"
               "      'ZIP_NOINF|||No .inf or setup.exe found'\n"
               "    }\n"
               "    return\n"
               "  }\n"
               "  $partial = $false\n"
               "  $reboot = $false\n"
               "  foreach ($inf in $infs) {\n"
               "    $out = (& pnputil /add-driver $inf.FullName /install 2>&1 | Out-String)\n"
               "    $code = $LASTEXITCODE\n"
               "    if ($code -eq 3010) { $reboot = $true } elseif ($code -ne 0) { $partial = $true }\n"
               "    if ($out -match 'redemarr|restart|reboot') { $reboot = $true }\n"
               "  }\n"
               "  $rebootText = if ($reboot) { 'True' } else { 'False' }\n"
               "  if ($partial) {\n"
               "    \"ZIP_PARTIAL|||$rebootText|||Certains drivers ont echoue\"\n"
               "  } else {\n"
               "    \"ZIP_OK|||$rebootText|||$($infs.Count) drivers installes\"\n"
               "  }\n"
               "  Remove-Item -LiteralPath $dest -Recurse -Force -ErrorAction SilentlyContinue\n"
               "} catch {\n"
               "  \"ZIP_ERROR|||$_\"\n"
               "}");
}

DriverInstallResultInfo _parseZip(const QString& output) {
    if (!markerLine(output, QLatin1String("ZIP_SIG_FAIL|||")).isNull())
        return failed(signatureMessage(), output);
    QString ok = markerLine(output, QLatin1String("ZIP_OK"));
    if (ok.isNull()) ok = markerLine(output, QLatin1String("ZIP_EXE_OK"));
    if (!ok.isNull()) {
        const QStringList f = fields(ok);
        const QString message = field(f, 2);
        return DriverInstallResultInfo{
            true, isTrue(field(f, 1)),
            message.isEmpty() ? QStringLiteral("Drivers installes depuis le paquet.") : message, output};
    }
    return failed(QStringLiteral("Échec extraction/installation : ") % flattened(output), output);
}

QCoro::Task<DriverInstallResultInfo> _installFromZip(QString path) {
    try {
        QString why;
        const QString folder = makeElevatedFolder(QStringLiteral("vantrel_drv_extract_"), &why);
        if (folder.isNull()) co_return failed(QStringLiteral("Erreur ZIP : ") % why);
        const QString output =
            co_await BoostService::_runPsDirect(_zipScript(path, QDir::toNativeSeparators(folder)));
        co_return _parseZip(output);
    } catch (const std::exception& e) {
        co_return failed(QStringLiteral("Erreur ZIP : ") % whatOf(e));
    }
}

// --- DISM ---

// 3010 is DISM's "done, restart needed", as for pnputil.
QString _dismScript(const QString& path) {
    return QStringLiteral("try {\n  $driverArg = '/Driver:' + ") % BoostService::_psQuoted(path) %
           QStringLiteral(
               "\n"
               "  $result = (& DISM /Online /Add-Driver $driverArg /Recurse 2>&1 | Out-String)\n"
               "  $code = $LASTEXITCODE\n"
               "  if ($code -eq 0 -or $code -eq 3010) {\n"
               "    $reboot = if ($code -eq 3010) { 'True' } else { 'False' }\n"
               "    \"DISM_OK|||$reboot|||$result\"\n"
               "  } else {\n"
               "    \"DISM_FAIL|||$code|||$result\"\n"
               "  }\n"
               "} catch {\n"
               "  \"DISM_ERROR|||$_\"\n"
               "}");
}

DriverInstallResultInfo _parseDism(const QString& output) {
    const QString ok = markerLine(output, QLatin1String("DISM_OK"));
    if (!ok.isNull()) {
        return DriverInstallResultInfo{true, isTrue(field(fields(ok), 1)),
                                       QStringLiteral("Driver installé via DISM."), output};
    }
    return failed(QStringLiteral("Échec DISM : ") % flattened(output), output);
}

QCoro::Task<DriverInstallResultInfo> _installDism(QString path) {
    try {
        const QString output = co_await BoostService::_runPsDirect(_dismScript(path));
        co_return _parseDism(output);
    } catch (const std::exception& e) {
        co_return failed(QStringLiteral("Erreur DISM : ") % whatOf(e));
    }
}

}  // namespace vantrel::DriverScannerService
