// The hardware monitor's download, install and start: the half of HwinfoService that changes the
// machine. Reading the monitor's sensor tree and probing its process are in hwinfo_service.cpp.
#include "app/services/hwinfo_service.h"

#include "app/common/engine_scope.h"
#include "app/common/number_text.h"
#include "app/config/build_config.h"
#include "app/platform/admin_only_folder.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>
#include <utility>

namespace vantrel {

namespace {

const char* const kModuleInstallTag = "[Temperatures]";
const QByteArray kModuleUserAgent = "Mozilla/5.0 Vantrel";
const QByteArray kModuleAccept = "application/octet-stream,application/zip,*/*";
// A declared length below this cannot be the monitor's archive: nothing is written for it.
constexpr qint64 kModuleMinArchiveBytes = 512'000;
constexpr int kModuleMaxRedirects = 5;
// The reply keeps at most this much unread: the file write keeps pace, so memory stays flat.
constexpr qint64 kModuleReadBufferBytes = 1 << 20;
constexpr qint64 kModulePieceBytes = 256 * 1024;

const QString kArchiveInvalid = QStringLiteral("Fichier téléchargé invalide");
const QString kModuleMissing = QStringLiteral("Module température Vantrel introuvable après extraction");
const QString kModuleWindowsOnly = QStringLiteral("Le module température n'est disponible que sous Windows.");

std::optional<HwinfoService::ArchiveSource> gTestArchiveSource;
std::optional<std::function<bool(const QString&)>> gTestFolderCheck;
std::optional<std::function<QCoro::Task<>(std::chrono::milliseconds)>> gTestModulePause;
EngineScoped<std::optional<QString>> gLastInstallError;

// 64 hexadecimal digits: anything else trusts no archive.
bool archiveDigestReadable(const HwinfoService::ArchiveSource& source) {
    static const QRegularExpression kSha256Pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return kSha256Pattern.match(source.sha256.trimmed().toLower()).hasMatch();
}

QCoro::Task<> modulePause(std::chrono::milliseconds duration) {
    if (gTestModulePause && *gTestModulePause) {
        co_await (*gTestModulePause)(duration);
        co_return;
    }
    co_await QCoro::sleepFor(duration);
}

QString megabytesText(qint64 bytes) {
    return withUnit(fixedDecimals(double(bytes) / 1024.0 / 1024.0, 1), u"Mo");
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int statusOf(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

// What one archive transfer's signals and its waiting coroutine share.
struct ModuleTransfer {
    QFile file;
    qint64 received = 0;
    qint64 declared = -1;  // no declared length
    QString failure;       // the transfer was ended on purpose: this is why
    HwinfoService::Progress progress;

    void end(QNetworkReply* reply, const QString& why) {
        if (!failure.isEmpty()) return;
        failure = why;
        reply->abort();
    }

    // The head of a 200 reply: a declared length too small for the archive ends it unread; any other
    // starts the file afresh.
    void onHead(QNetworkReply* reply) {
        if (statusOf(reply) != 200 || file.isOpen() || !failure.isEmpty()) return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        declared = length.isValid() ? length.toLongLong() : -1;
        if (declared >= 1 && declared < kModuleMinArchiveBytes) {
            end(reply, QStringLiteral("Fichier trop petit (%1 octets)").arg(declared));
            return;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) end(reply, file.errorString());
    }

    // Only a 200 reply's body is the archive: that of a redirect or an error status is dropped.
    void drain(QNetworkReply* reply) {
        if (statusOf(reply) != 200 || !failure.isEmpty() || !file.isOpen()) {
            reply->skip(reply->bytesAvailable());
            return;
        }
        bool wrote = false;
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kModulePieceBytes);
            if (piece.isEmpty()) break;
            if (file.write(piece) != piece.size()) {
                end(reply, file.errorString());
                return;
            }
            received += piece.size();
            wrote = true;
        }
        if (!wrote || !progress) return;
        if (declared >= 1) {
            progress(qBound(0.1, 0.1 + 0.7 * double(received) / double(declared), 0.8),
                     QStringLiteral("Téléchargement ") + megabytesText(received) + QStringLiteral(" / ") +
                         megabytesText(declared));
        } else {
            progress(0.5, QStringLiteral("Téléchargement ") + megabytesText(received));
        }
    }
};

// One request of an attempt: its status, its "location" (a redirect's), or why it failed.
struct ModuleHop {
    int status = -1;
    QString location;
    QString error;
};

QTimer* moduleLimit(QNetworkReply* reply, std::chrono::milliseconds limit, std::function<void()> onTimeout) {
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(limit);
    QObject::connect(timer, &QTimer::timeout, reply, std::move(onTimeout));
    return timer;
}

QCoro::Task<ModuleHop> fetchModuleHop(QNetworkAccessManager* network, QUrl url, bool first,
                                      std::shared_ptr<ModuleTransfer> transfer,
                                      HwinfoService::ArchiveSource source) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("User-Agent", kModuleUserAgent);
    if (first) request.setRawHeader("Accept", kModuleAccept);
    QNetworkReply* reply = network->get(request);
    reply->setReadBufferSize(kModuleReadBufferBytes);

    const auto seconds = [](std::chrono::milliseconds limit) {
        // As many decimals as the limit has (a test's 0,25 s stays 0,25), with the French comma.
        return withUnit(
            QString::number(double(limit.count()) / 1000.0).replace(QLatin1Char('.'), QLatin1Char(',')),
            u"s");
    };
    QTimer* connecting = moduleLimit(reply, source.connect, [transfer, reply, source, seconds] {
        transfer->end(reply, QStringLiteral("Délai de connexion dépassé (%1)").arg(seconds(source.connect)));
    });
    QTimer* stall = moduleLimit(reply, source.stall, [transfer, reply, source, seconds] {
        transfer->end(reply,
                      QStringLiteral("Délai dépassé : rien reçu pendant %1").arg(seconds(source.stall)));
    });
    QObject::connect(reply, &QNetworkReply::requestSent, connecting, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, reply, connecting, stall] {
        connecting->stop();
        stall->start();
        transfer->onHead(reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, reply, stall] {
        stall->start();
        transfer->drain(reply);
    });
    connecting->start();
    stall->start();

    co_await reply;
    connecting->stop();
    stall->stop();
    transfer->drain(reply);

    ModuleHop hop;
    hop.status = statusOf(reply);
    if (!transfer->failure.isEmpty()) {
        hop.error = transfer->failure;
    } else if (reply->error() != QNetworkReply::NoError && (hop.status < 0 || reply->error() < 100)) {
        // A transport error (refused, TLS, cut): an HTTP status is reported as such further on.
        hop.error = reply->errorString();
    }
    // Qt keeps only the last of several "location" headers: that one is followed, and the archive's
    // digest decides whatever it leads to.
    hop.location = QString::fromUtf8(reply->rawHeader("Location")).trimmed();
    reply->deleteLater();
    co_return hop;
}

bool moduleSchemeAllowed(const QUrl& url, const HwinfoService::ArchiveSource& source) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || (source.allowHttp && scheme == QLatin1String("http")));
}

// One address of the list: none when the archive arrived, else why not.
QCoro::Task<std::optional<QString>> attemptModuleDownload(QNetworkAccessManager* network, QUrl entry,
                                                          QString path, HwinfoService::ArchiveSource source,
                                                          HwinfoService::Progress progress) {
    if (!moduleSchemeAllowed(entry, source)) co_return QStringLiteral("Adresse refusée");
    auto transfer = std::make_shared<ModuleTransfer>();
    transfer->file.setFileName(path);
    transfer->progress = progress;
    ModuleHop hop = co_await fetchModuleHop(network, entry, true, transfer, source);
    for (int redirects = 0; hop.error.isEmpty() && isRedirectStatus(hop.status) && !hop.location.isEmpty();
         ++redirects) {
        if (redirects == kModuleMaxRedirects) co_return QStringLiteral("Trop de redirections");
        // Relative to the list's address, not to the hop that sent it.
        const QUrl next = entry.resolved(QUrl(hop.location));
        if (!moduleSchemeAllowed(next, source)) co_return QStringLiteral("Redirection refusée");
        hop = co_await fetchModuleHop(network, next, false, transfer, source);
    }
    if (transfer->file.isOpen()) {
        if (!transfer->file.flush() && hop.error.isEmpty()) hop.error = transfer->file.errorString();
        transfer->file.close();
    }
    if (!hop.error.isEmpty()) co_return hop.error;
    if (hop.status != 200) co_return QStringLiteral("HTTP ") + QString::number(hop.status);

    QFile archive(path);
    if (!archive.open(QIODevice::ReadOnly) || archive.read(2) != QByteArrayLiteral("PK"))
        co_return kArchiveInvalid;
    archive.seek(0);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&archive)) co_return archive.errorString();
    const QString expected = source.sha256.trimmed().toLower();
    if (expected.isEmpty() || QString::fromLatin1(hash.result().toHex()) != expected)
        co_return kArchiveInvalid;
    co_return std::nullopt;
}

QString moduleLastLine(const QString& output) {
    const QString text = output.trimmed();
    return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1).trimmed();
}

std::string utf8Of(const QString& text) {
    return text.toUtf8().toStdString();
}

bool folderOnlyForAdministrators(const QString& folder) {
    if (gTestFolderCheck && *gTestFolderCheck) return (*gTestFolderCheck)(folder);
    std::string why;
    const std::optional<platform::FolderAccess> access = platform::readFolderAccess(utf8Of(folder), &why);
    if (!access) {
        qDebug().noquote() << kModuleInstallTag << "cannot read the access list of" << folder << ":"
                           << QString::fromStdString(why);
        return false;
    }
    if (platform::onlyAdministratorsCanChange(*access)) return true;
    qDebug().noquote() << kModuleInstallTag << folder << "is not reserved to administrators";
    return false;
}

// Lines that make `path` (a PowerShell variable) a folder owned by the administrators, where only they
// and SYSTEM may write and users may read and run; an existing folder has its rights replaced.
// Either failing ends the install there: a folder left with other rights is no place to run from.
QString adminOnlyModuleFolderLines(const QString& variable) {
    return QStringLiteral(
               "$acl = New-Object System.Security.AccessControl.DirectorySecurity\n"
               "$acl.SetOwner((New-Object System.Security.Principal.SecurityIdentifier('S-1-5-32-544')))\n"
               "$acl.SetAccessRuleProtection($true, $false)\n"
               "foreach ($grant in @(@('S-1-5-32-544', 'FullControl'), @('S-1-5-18', 'FullControl'), "
               "@('S-1-5-32-545', 'ReadAndExecute'))) { $acl.AddAccessRule((New-Object "
               "System.Security.AccessControl.FileSystemAccessRule((New-Object "
               "System.Security.Principal.SecurityIdentifier($grant[0])), $grant[1], 'ContainerInherit, "
               "ObjectInherit', 'None', 'Allow'))) }\n"
               "if (Test-Path -LiteralPath ") %
           variable % QStringLiteral(") { Set-Acl -LiteralPath ") % variable %
           QStringLiteral(
               " -AclObject $acl -ErrorAction Stop } else { try { $null = "
               "[System.IO.Directory]::CreateDirectory(") %
           variable % QStringLiteral(", $acl) } catch { throw } }\n");
}

QString configWriteLine() {
    return QStringLiteral(
               "[System.IO.File]::WriteAllText((Join-Path $root 'LibreHardwareMonitor.config'), ") %
           BoostService::_psQuoted(QString::fromUtf8(HwinfoService::_lhmConfigText())) %
           QStringLiteral(", (New-Object System.Text.UTF8Encoding($false)))\n");
}

}  // namespace

QString HwinfoService::installRoot() {
    const QString programData = qEnvironmentVariable("ProgramData");
    return QDir::toNativeSeparators(programData + QStringLiteral("/Vantrel/sensors"));
}

QString HwinfoService::exePath() {
    return installRoot() + QDir::separator() + QStringLiteral("LibreHardwareMonitor.exe");
}

QCoro::Task<bool> HwinfoService::isInstalled() {
    if (!platform::windowsFacilitiesAvailable()) co_return false;
    // Without ProgramData the root would hang off the current drive, wherever that is.
    if (qEnvironmentVariable("ProgramData").isEmpty()) co_return false;
    if (!QFileInfo(exePath()).isFile()) co_return false;
    const QString root = installRoot();
    co_return folderOnlyForAdministrators(root) &&
        folderOnlyForAdministrators(QDir::toNativeSeparators(QFileInfo(root).absolutePath()));
}

HwinfoService::ArchiveSource HwinfoService::archiveSource() {
    if (gTestArchiveSource) return *gTestArchiveSource;
    ArchiveSource source;
    for (const QString& url : QString::fromUtf8(config::kModuleArchiveUrls).split(QLatin1Char(';'))) {
        if (!url.trimmed().isEmpty()) source.urls << url.trimmed();
    }
    source.sha256 = QString::fromUtf8(config::kModuleArchiveSha256).trimmed().toLower();
    return source;
}

void HwinfoService::setArchiveSourceForTesting(std::optional<ArchiveSource> source) {
    gTestArchiveSource = std::move(source);
}

void HwinfoService::setFolderCheckForTesting(std::optional<std::function<bool(const QString&)>> check) {
    gTestFolderCheck = std::move(check);
}

void HwinfoService::setPauseForTesting(
    std::optional<std::function<QCoro::Task<>(std::chrono::milliseconds)>> pause) {
    gTestModulePause = std::move(pause);
}

std::optional<QString> HwinfoService::lastInstallError() {
    return gLastInstallError.has() ? gLastInstallError.get() : std::nullopt;
}

bool HwinfoService::installAvailable() {
    const ArchiveSource source = archiveSource();
    return !source.urls.isEmpty() && archiveDigestReadable(source);
}

QCoro::Task<std::optional<QString>> HwinfoService::_downloadArchive(QString path, Progress progress) {
    const ArchiveSource source = archiveSource();
    // Without the digest no archive could pass its check: nothing is fetched for nothing.
    if (!archiveDigestReadable(source)) co_return QStringLiteral("empreinte de l'archive non configurée");
    // One client for every attempt, closed (its connections dropped) however the download ends.
    auto* network = new QNetworkAccessManager();
    const auto close = qScopeGuard([network] { network->deleteLater(); });
    std::optional<QString> reason;
    for (const QString& address : source.urls) {
        if (progress) progress(0.1, QStringLiteral("Connexion au serveur Vantrel..."));
        try {
            reason = co_await attemptModuleDownload(network, QUrl(address, QUrl::StrictMode), path, source,
                                                    progress);
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
        if (!reason) co_return std::nullopt;
        qDebug().noquote() << kModuleInstallTag << "archive download failed:" << *reason;
    }
    co_return reason.value_or(QString());
}

QString HwinfoService::_installScript(const QString& archivePath, const QString& sha256) {
    using BoostService::_psQuoted;
    // The archive waits in the user's folder, which the user's programs can rewrite: it is copied into
    // the administrators' folder first and checked there, right before it is read. The old install goes
    // only once the new one is unpacked.
    const QString body =
        QStringLiteral(
            "$c = Join-Path $vr 'module.zip'\nCopy-Item -LiteralPath $archive -Destination $c -Force\n"
            "if ((Get-FileHash -LiteralPath $c -Algorithm SHA256).Hash -ne ") %
        _psQuoted(sha256) %
        QStringLiteral(
            ") { 'CHANGED' } else {\n"
            "$x = Join-Path $vr 'x'\n"
            "$unpacked = $true\n"
            "try { Expand-Archive -LiteralPath $c -DestinationPath $x -Force } catch { $unpacked = $false; "
            "'EXTRACT:' + $_.Exception.Message }\n"
            "if ($unpacked) {\n"
            "$exe = Get-ChildItem -LiteralPath $x -Recurse -File | Where-Object { "
            "$_.FullName.ToLower().EndsWith('librehardwaremonitor.exe') } | Select-Object -First 1\n"
            "if (-not $exe) { 'MISSING' } else {\n"
            // A running monitor holds its files: the old install cannot go while one runs. No such
            // process is "not found"; a listing or an end Windows refused stops the install here.
            "$found = @(Get-Process -Name 'LibreHardwareMonitor' -ErrorAction SilentlyContinue "
            "-ErrorVariable lookup)\n"
            "$refused = @($lookup | Where-Object { $_.CategoryInfo.Category -ne 'ObjectNotFound' })\n"
            "$stopping = @()\n"
            "if ($refused.Count -eq 0 -and $found.Count -gt 0) { $found | Stop-Process -Force -ErrorAction "
            "SilentlyContinue -ErrorVariable stopping }\n"
            "if ($refused.Count -gt 0) { 'STOP:' + $refused[0].Exception.Message } elseif ($stopping.Count "
            "-gt 0) { 'STOP:' + $stopping[0].Exception.Message } else {\n"
            "$parent = Split-Path -Parent $root\n") %
        adminOnlyModuleFolderLines(QStringLiteral("$parent")) %
        QStringLiteral(
            "if (Test-Path -LiteralPath $root) { Remove-Item -LiteralPath $root -Recurse -Force -ErrorAction "
            "Stop }\n") %
        adminOnlyModuleFolderLines(QStringLiteral("$root")) %
        // The program goes last: a folder that holds it counts as installed, so an install cut short
        // before it leaves nothing that looks whole.
        QStringLiteral(
            "Get-ChildItem -LiteralPath $exe.DirectoryName -Force | Where-Object { $_.FullName -ne "
            "$exe.FullName } | Copy-Item -Destination $root -Recurse -Force -ErrorAction Stop\n") %
        configWriteLine() %
        QStringLiteral(
            "Copy-Item -LiteralPath $exe.FullName -Destination $root -Force -ErrorAction Stop\n"
            "'INSTALLED'\n}\n}\n}\n}\n");
    return QStringLiteral("$root = ") % _psQuoted(installRoot()) % QStringLiteral("\n$archive = ") %
           _psQuoted(QDir::toNativeSeparators(archivePath)) % QStringLiteral("\n") %
           BoostService::_adminOnlyFolderScript(body);
}

QString HwinfoService::_startScript() {
    // Made by the WMI service rather than as this script's child: the elevated run waits for its
    // script's whole process tree, and the monitor stays running.
    return QStringLiteral("$root = ") % BoostService::_psQuoted(installRoot()) % QStringLiteral("\n") %
           configWriteLine() %
           QStringLiteral(
               "$exe = Join-Path $root 'LibreHardwareMonitor.exe'\n"
               "$started = Invoke-CimMethod -ClassName Win32_Process -MethodName Create -Arguments @{ "
               "CommandLine = ('\"' + $exe + '\"'); CurrentDirectory = $root }\n"
               "if ($started.ReturnValue -eq 0) { 'STARTED' } else { 'FAILED:' + $started.ReturnValue }\n");
}

QCoro::Task<bool> HwinfoService::downloadAndInstall(Progress progress) {
    const auto report = [progress](double fraction, const QString& text) {
        if (progress) progress(fraction, text);
    };
    const auto fail = [report](const QString& text) {
        gLastInstallError.get() = text;
        report(0.0, text);
        qDebug().noquote() << kModuleInstallTag << "install failed:" << text;
        return false;
    };
    try {
        if (!platform::windowsFacilitiesAvailable()) co_return fail(kModuleWindowsOnly);
        const bool alreadyInstalled = co_await isInstalled();
        if (alreadyInstalled) {
            report(1.0, QStringLiteral("Module température Vantrel déjà installé"));
            co_return true;
        }
        report(0.05, QStringLiteral("Préparation du dossier..."));
        // Without it the install root would hang off whichever drive is current.
        if (qEnvironmentVariable("ProgramData").isEmpty())
            co_return fail(QStringLiteral("Erreur installation : le dossier ProgramData est introuvable"));
        // The archive's folder is the user's own, gone with everything in it when the install ends.
        const std::unique_ptr<QTemporaryDir> folder =
            BoostService::_makeElevationFolder(QStringLiteral("vantrel-module-"));
        const QString archive = QDir(folder->path()).filePath(QStringLiteral("module_temp.zip"));
        report(0.1, QStringLiteral("Téléchargement du module température Vantrel..."));
        gLastInstallError.get() = std::nullopt;

        const std::optional<QString> reason = co_await _downloadArchive(archive, progress);
        if (reason) {
            co_return fail(
                QStringLiteral("Impossible de télécharger le module") +
                (reason->isEmpty() ? QString() : QStringLiteral(" (") + *reason + QStringLiteral(")")));
        }

        report(0.85, QStringLiteral("Extraction du module..."));
        const BoostService::PsResult run = co_await BoostService::runPowerShell(
            _installScript(archive, archiveSource().sha256), BoostService::_elevatedOptions());
        if (run.status == BoostService::PsStatus::Declined)
            co_return fail(QStringLiteral("Installation refusée : acceptez la demande Windows (UAC)."));
        if (!run.ok()) co_return fail(QStringLiteral("Erreur installation : ") + run.error);
        const QString said = moduleLastLine(run.output);
        if (said == QLatin1String("CHANGED")) co_return fail(kArchiveInvalid);
        if (said.startsWith(QLatin1String("EXTRACT:")))
            co_return fail(QStringLiteral("Échec extraction (") + said.mid(8).trimmed() +
                           QStringLiteral(")"));
        if (said == QLatin1String("MISSING")) co_return fail(kModuleMissing);
        if (said.startsWith(QLatin1String("STOP:")))
            co_return fail(
                QStringLiteral("Erreur installation : le module en cours n'a pas pu être arrêté (") +
                said.mid(5).trimmed() + QStringLiteral(")"));
        if (said != QLatin1String("INSTALLED"))
            co_return fail(QStringLiteral("Erreur installation : réponse inattendue du script"));
        // What the script said is checked against the folder itself.
        const bool installed = co_await isInstalled();
        if (!installed) co_return fail(kModuleMissing);
        report(1.0, QStringLiteral("Module température Vantrel installé"));
        co_return true;
    } catch (const std::exception& e) {
        co_return fail(QStringLiteral("Erreur installation : ") + QString::fromUtf8(e.what()));
    }
}

namespace {

// By value: the call may outlive the HwinfoService it was asked of.
QCoro::Task<bool> launchMonitor(HwinfoService monitor) {
    const bool installed = co_await HwinfoService::isInstalled();
    if (!installed) co_return false;
    const bool serving = co_await monitor._pingServer();
    if (serving) {
        co_await HwinfoService::_killDuplicateInstances();
        co_return true;
    }
    // Without an answer, nothing after the start could confirm it either: no prompt for nothing.
    const std::optional<bool> running = co_await HwinfoService::checkRunning();
    if (!running) {
        qDebug().noquote() << kModuleInstallTag << "the monitor's processes could not be listed";
        co_return false;
    }
    if (*running) {
        for (int ping = 0; ping < 8; ++ping) {
            co_await modulePause(std::chrono::milliseconds(400));
            const bool answered = co_await monitor._pingServer();
            if (answered) {
                co_await HwinfoService::_killDuplicateInstances();
                co_return true;
            }
        }
        // A silent monitor that could not be ended keeps its port: a second one would not serve.
        co_await HwinfoService::stopBackground();
    }
    // Checked again right before the start: the folder is what is run with administrator rights.
    const bool stillInstalled = co_await HwinfoService::isInstalled();
    if (!stillInstalled) co_return false;
    const BoostService::PsResult run =
        co_await BoostService::runPowerShell(HwinfoService::_startScript(), BoostService::_elevatedOptions());
    if (!run.ok() || moduleLastLine(run.output) != QLatin1String("STARTED")) {
        qDebug().noquote() << kModuleInstallTag << "the monitor's start failed:"
                           << (run.ok() ? moduleLastLine(run.output) : run.error);
        co_return false;
    }
    bool seen = false;
    for (int look = 0; look < 25 && !seen; ++look) {
        co_await modulePause(std::chrono::milliseconds(700));
        // A check without an answer has not seen it.
        const std::optional<bool> looked = co_await HwinfoService::checkRunning();
        seen = looked.value_or(false);
    }
    if (!seen) co_return false;
    for (int ping = 0; ping < 12; ++ping) {
        co_await modulePause(std::chrono::milliseconds(600));
        const bool answered = co_await monitor._pingServer();
        if (answered) break;
    }
    // A started process counts even while its server is still silent.
    co_await HwinfoService::_killDuplicateInstances();
    co_return true;
}

}  // namespace

QCoro::Task<bool> HwinfoService::launchInBackground() const {
    try {
        co_return co_await launchMonitor(*this);
    } catch (const std::exception& e) {
        qDebug().noquote() << kModuleInstallTag << "the monitor's start failed:" << e.what();
    }
    co_return false;
}

}  // namespace vantrel
