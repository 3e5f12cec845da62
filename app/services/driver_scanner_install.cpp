// Download and installation of one driver package by the driver scanner.
#include "app/services/boost/runner.h"
#include "app/services/driver_scanner_service.h"

#include "app/platform/private_folder.h"
#include "app/platform/user_folders.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_values.h"
#include "app/services/driver_scanner_detail.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <initializer_list>

namespace vantrel::DriverScannerService {

using scriptrecords::field;
using scriptrecords::fields;
using scriptrecords::markerLine;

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
        *why = QStringLiteral("aucun dossier temporaire");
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

// A run that could not happen: PowerShell that could not start already says so in a whole sentence,
// which an installer's prefix ("Erreur pnputil : ") would only blur.
QString runFailure(const QString& prefix, const std::exception& e) {
    if (dynamic_cast<const ProcessStartError*>(&e)) return whatOf(e);
    return prefix % whatOf(e);
}

// The output of a step that ran to its end: only then are its markers read. A run that failed (a non-zero
// exit, a crash, a time-out) confirmed nothing, whatever it printed before it stopped.
QCoro::Task<QString> runInstallStep(QString script) {
    const BoostService::PsResult run = co_await BoostService::runPowerShell(std::move(script));
    if (run.status == BoostService::PsStatus::NotStarted)
        throw ProcessStartError(BoostService::kPowerShellProgram, run.error);
    if (!run.ok()) {
        const QString why =
            run.error.isEmpty()
                ? QStringLiteral("PowerShell s'est arrêté (code %1) sans confirmer l'opération.")
                      .arg(run.exitCode)
                : run.error;
        throw std::runtime_error(why.toStdString());
    }
    co_return run.output;
}

// Text a script or a tool wrote, made fit for one line of a message: one line, single spaces, and no
// "|||", which is the scripts' field separator and means nothing to the user.
QString shownDetail(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("|||"), QStringLiteral(" | "));
    return out.simplified();
}

// The first line that starts with one of the markers, and everything the script wrote after the marker,
// split into its fields: a tool's text (pnputil, DISM, an exception) runs over several lines, and all of
// it belongs to the last field.
struct FoundMarker {
    QLatin1String marker;
    bool any = false;  // false when no line starts with one of the markers
    QStringList fields;

    bool is(QLatin1String other) const { return marker == other; }
    // Field `index` after the marker, empty when absent.
    QString at(qsizetype index) const { return field(fields, index); }
    // The fields from `index` on, as one text.
    QString from(qsizetype index) const { return fields.mid(index).join(QStringLiteral("|||")); }
};

FoundMarker firstMarker(const QString& output, std::initializer_list<QLatin1String> markers) {
    qsizetype lineStart = 0;
    while (lineStart <= output.size()) {
        qsizetype lineEnd = output.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) lineEnd = output.size();
        const QStringView line = QStringView(output).mid(lineStart, lineEnd - lineStart).trimmed();
        for (const QLatin1String marker : markers) {
            const QStringView after = line.mid(std::min(line.size(), marker.size()));
            if (!line.startsWith(marker) || !(after.isEmpty() || after.startsWith(u"|||"))) continue;
            const qsizetype restAt = output.indexOf(marker, lineStart) + marker.size();
            QStringView rest = QStringView(output).mid(restAt).trimmed();
            if (rest.startsWith(u"|||")) rest = rest.mid(3);
            FoundMarker found{marker, true, {}};
            for (const QStringView part : rest.split(QStringLiteral("|||"))) found.fields << part.toString();
            return found;
        }
        lineStart = lineEnd + 1;
    }
    return FoundMarker{QLatin1String(), false, {}};
}

// "code de sortie 5", or the tool's text followed by its code: what a failed tool said is the part
// worth reading, the code is what a support request asks for.
QString exitCodeDetail(const QString& code, const QString& said) {
    const QString trimmedCode = code.trimmed();
    const QString exit =
        QStringLiteral("code de sortie ") % (trimmedCode.isEmpty() ? QStringLiteral("inconnu") : trimmedCode);
    const QString text = shownDetail(said);
    return text.isEmpty() ? exit : text % QStringLiteral(" (") % exit % QLatin1Char(')');
}

// The detail of an output that carries none of the script's failure markers: PowerShell stopped before
// the script could say anything of its own, or said it outside any marker.
QString unmarkedDetail(const QString& output) {
    const QString text = shownDetail(output);
    return text.isEmpty() ? QStringLiteral("le script d'installation n'a rien renvoyé") : text;
}

// The message of an error marker ("EXE_ERROR|||<message>"): everything after the marker, as one text.
QString errorMarkerDetail(const FoundMarker& found) {
    const QString text = shownDetail(found.from(0));
    return text.isEmpty() ? QStringLiteral("erreur sans message") : text;
}

QString silentExeFailureDetail(const QString& output) {
    const FoundMarker found = firstMarker(output, {QLatin1String("EXE_FAIL"), QLatin1String("EXE_ERROR")});
    if (!found.any) return unmarkedDetail(output);
    if (found.is(QLatin1String("EXE_FAIL")))
        return QStringLiteral("le programme d'installation a renvoyé le ") % exitCodeDetail(found.at(0), {});
    return errorMarkerDetail(found);
}

QString zipFailureDetail(const QString& output) {
    const FoundMarker found =
        firstMarker(output, {QLatin1String("ZIP_PARTIAL"), QLatin1String("ZIP_EXE_FAIL"),
                             QLatin1String("ZIP_NOINF"), QLatin1String("ZIP_ERROR")});
    if (!found.any) return unmarkedDetail(output);
    if (found.is(QLatin1String("ZIP_PARTIAL"))) {
        // "ZIP_PARTIAL|||<reboot>|||<failed>|||<total>|||<name (code n), …>"
        QString text = QStringLiteral("certains drivers ont échoué");
        const QString failedCount = found.at(1).trimmed();
        const QString total = found.at(2).trimmed();
        const QString which = shownDetail(found.from(3));
        if (!failedCount.isEmpty() && !total.isEmpty()) {
            text += QStringLiteral(", ") % failedCount % QStringLiteral(" sur ") % total %
                    (which.isEmpty() ? QString() : QStringLiteral(" : ") % which);
        }
        text += QLatin1Char('.');
        if (isTrue(found.at(0)))
            text += QStringLiteral(" Redémarrage requis pour ceux qui ont été installés.");
        return text;
    }
    if (found.is(QLatin1String("ZIP_EXE_FAIL")))
        return QStringLiteral("le programme d'installation du paquet a renvoyé le ") %
               exitCodeDetail(found.at(0), {}) % QLatin1Char('.');
    if (found.is(QLatin1String("ZIP_NOINF")))
        return QStringLiteral("le paquet ne contient ni fichier .inf ni setup.exe.");
    return errorMarkerDetail(found);
}

// pnputil and DISM: "<fail>|||<exit code>|||<what the tool printed>" or "<error>|||<exception>".
QString toolFailureDetail(const QString& output, QLatin1String failMarker, QLatin1String errorMarker) {
    const FoundMarker found = firstMarker(output, {failMarker, errorMarker});
    if (!found.any) return unmarkedDetail(output);
    if (found.is(failMarker)) return exitCodeDetail(found.at(0), found.from(1));
    return errorMarkerDetail(found);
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
        const QString output = co_await runInstallStep(_downloadScript(url, target));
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
    co_return failed(QStringLiteral("Méthode d'installation non supportée."));
}

// --- Silent installer ---

// The signature is checked and the program started by one script, from a folder only administrators
// can write into, so the program that starts is the one that was checked. A check or a start Windows
// refused ends the script with Windows' own words: no signature read is no "invalid signature", and no
// process started has no exit code to report. Success is the installers'
// common convention: 0, 3010 (installed, restart needed) and 1641 (installed, restart started). 1 is a
// failure for every installer framework (NSIS, Inno Setup, InstallShield): never a success.
QString _silentExeScript(const QString& path, const QString& silentArgs, bool showWindow) {
    const QString arguments = silentArgs.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" -ArgumentList ") % BoostService::_psQuoted(silentArgs);
    return QStringLiteral("try {\n  $file = ") % BoostService::_psQuoted(path) %
           QStringLiteral(
               "\n"
               "  $sig = Get-AuthenticodeSignature -LiteralPath $file -ErrorAction Stop\n"
               "  if ($sig.Status -ne 'Valid') { \"SIG_FAIL|||$($sig.Status)|||$($sig.StatusMessage)\"; "
               "return }\n"
               "  $proc = Start-Process -FilePath $file") %
           arguments % QStringLiteral(" -WindowStyle ") %
           (showWindow ? QStringLiteral("Normal") : QStringLiteral("Hidden")) %
           QStringLiteral(
               " -Wait -PassThru -ErrorAction Stop\n"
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
    return failed(QStringLiteral("Échec installation (") % silentExeFailureDetail(output) % QLatin1Char(')'),
                  output);
}

QCoro::Task<DriverInstallResultInfo> _installSilentExe(QString path, QString silentArgs, bool showWindow) {
    try {
        const QString output = co_await runInstallStep(_silentExeScript(path, silentArgs, showWindow));
        co_return _parseSilentExe(output);
    } catch (const std::exception& e) {
        co_return failed(runFailure(QStringLiteral("Erreur : "), e));
    }
}

// --- INF through pnputil ---

// pnputil writes in the console's code page: on a French Windows its "redémarrage" reaches the script
// with the accent as one or two other characters, so the restart notice is matched whatever they are.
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
               "    $reboot = if ($code -eq 3010 -or $result -match 'red.{1,2}marr|restart|reboot') { 'True' "
               "} "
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
    return failed(QStringLiteral("Échec pnputil : ") %
                      toolFailureDetail(output, QLatin1String("INF_FAIL"), QLatin1String("INF_ERROR")),
                  output);
}

QCoro::Task<DriverInstallResultInfo> _installInf(QString path) {
    try {
        const QString output = co_await runInstallStep(_infScript(path));
        co_return _parseInf(output);
    } catch (const std::exception& e) {
        co_return failed(runFailure(QStringLiteral("Erreur pnputil : "), e));
    }
}

// --- Archive ---

// The application chooses and creates the extraction folder (administrators only) before the script
// writes into it. An archive that could not be extracted or read back is its error in Windows' words,
// never "no .inf in the package". A setup program found in the archive starts only after its signature
// checked valid.
QString _zipScript(const QString& path, const QString& extractFolder) {
    return QStringLiteral("try {\n  $zip = ") % BoostService::_psQuoted(path) %
           QStringLiteral("\n  $dest = ") % BoostService::_psQuoted(extractFolder) %
           QStringLiteral(
               "\n"
               "  Expand-Archive -LiteralPath $zip -DestinationPath $dest -Force -ErrorAction Stop\n"
               "  $infs = @(Get-ChildItem -LiteralPath $dest -Recurse -File -Filter '*.inf' "
               "-ErrorAction Stop | Select-Object -First 10)\n"
               "  if ($infs.Count -eq 0) {\n"
               "    $setup = Get-ChildItem -LiteralPath $dest -Recurse -File -Filter 'setup.exe' "
               "-ErrorAction Stop | Select-Object -First 1\n"
               "    if ($setup) {\n"
               "      $sig = Get-AuthenticodeSignature -LiteralPath $setup.FullName -ErrorAction Stop\n"
               "      if ($sig.Status -ne 'Valid') { "
               "\"ZIP_SIG_FAIL|||$($sig.Status)|||$($sig.StatusMessage)\"; "
               "return }\n"
               "      $proc = Start-Process -FilePath $setup.FullName -ArgumentList '/s /v\"/qn\"' "
               "-WindowStyle "
               "Hidden -Wait -PassThru -ErrorAction Stop\n"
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
               "  $failedInfs = @()\n"
               "  $reboot = $false\n"
               "  foreach ($inf in $infs) {\n"
               "    $out = (& pnputil /add-driver $inf.FullName /install 2>&1 | Out-String)\n"
               "    $code = $LASTEXITCODE\n"
               "    if ($code -eq 3010) { $reboot = $true } elseif ($code -ne 0) { $failedInfs += "
               "(($inf.Name -replace '\\|', '/') + ' (code ' + $code + ')') }\n"
               "    if ($out -match 'red.{1,2}marr|restart|reboot') { $reboot = $true }\n"
               "  }\n"
               "  $rebootText = if ($reboot) { 'True' } else { 'False' }\n"
               "  if ($failedInfs.Count -gt 0) {\n"
               "    \"ZIP_PARTIAL|||$rebootText|||$($failedInfs.Count)|||$($infs.Count)|||$($failedInfs "
               "-join "
               "', ')\"\n"
               "  } else {\n"
               "    \"ZIP_OK|||$rebootText|||$($infs.Count)\"\n"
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
        bool counted = false;
        const int count = field(f, 2).toInt(&counted);
        const QString message = !counted || count < 1 ? QStringLiteral("Drivers installés depuis le paquet.")
                                : count == 1          ? QStringLiteral("1 driver installé")
                                             : QString::number(count) % QStringLiteral(" drivers installés");
        return DriverInstallResultInfo{true, isTrue(field(f, 1)), message, output};
    }
    return failed(QStringLiteral("Échec extraction/installation : ") % zipFailureDetail(output), output);
}

QCoro::Task<DriverInstallResultInfo> _installFromZip(QString path) {
    try {
        QString why;
        const QString folder = makeElevatedFolder(QStringLiteral("vantrel_drv_extract_"), &why);
        if (folder.isNull()) co_return failed(QStringLiteral("Erreur ZIP : ") % shownDetail(why));
        const QString output = co_await runInstallStep(_zipScript(path, QDir::toNativeSeparators(folder)));
        co_return _parseZip(output);
    } catch (const std::exception& e) {
        co_return failed(runFailure(QStringLiteral("Erreur ZIP : "), e));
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
    return failed(QStringLiteral("Échec DISM : ") %
                      toolFailureDetail(output, QLatin1String("DISM_FAIL"), QLatin1String("DISM_ERROR")),
                  output);
}

QCoro::Task<DriverInstallResultInfo> _installDism(QString path) {
    try {
        const QString output = co_await runInstallStep(_dismScript(path));
        co_return _parseDism(output);
    } catch (const std::exception& e) {
        co_return failed(runFailure(QStringLiteral("Erreur DISM : "), e));
    }
}

}  // namespace vantrel::DriverScannerService
