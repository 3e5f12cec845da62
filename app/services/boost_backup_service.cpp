#include "app/services/boost_backup_service.h"

#include "app/common/display_path.h"
#include "app/common/engine_scope.h"
#include "app/common/iso_time.h"
#include "app/common/json.h"
#include "app/platform/box_store.h"
#include "app/platform/file_tree.h"
#include "app/platform/process_launcher.h"
#include "app/platform/user_folders.h"
#include "app/services/boost/checked_copy.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/folder_routines.h"
#include "app/services/boost/restore_point.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

namespace vantrel {

namespace {

const QString kBoxName = QStringLiteral("vantrel_boost_backups");
const QString kBackupTag = QStringLiteral("[BoostBackup]");
const QString kServicesFile = QStringLiteral("services.json");
const QString kPowerFile = QStringLiteral("power.txt");
const QString kTweaksFile = QStringLiteral("tweaks.json");

const QString kFolderNotFound = QStringLiteral("Dossier de sauvegarde introuvable : ");
const QString kNothingToRestore = QStringLiteral("Aucune modification à restaurer dans cette sauvegarde.");
const QString kRegistryRestored = QStringLiteral(" clé(s) de registre restaurée(s)");
const QString kRegistryError = QStringLiteral("Erreur restauration registre : ");
const QString kServicesRestored = QStringLiteral("Services Windows restaurés");
const QString kServicesError = QStringLiteral("Erreur restauration services : ");
const QString kPowerRestored = QStringLiteral("Plan d'alimentation restauré");
const QString kPowerError = QStringLiteral("Erreur restauration plan d'alimentation : ");
const QString kServicesNotSaved = QStringLiteral("Services non sauvegardés, laissés tels quels : ");
const QString kElevationFailed = QStringLiteral("élévation administrateur refusée ou échouée");

struct BackupsState {
    std::unique_ptr<Box> box;
    qint64 lastIssuedId = 0;
};

// Open box and issued ids belong to the running engine: they are put back when it ends.
BackupsState& backupsState() {
    static BackupsState state;
    EngineScope::atEnd(&state, &BoostBackupService::reset);
    return state;
}

std::unique_ptr<Box>& backupsBox() {
    return backupsState().box;
}

qint64& lastIssuedId() {
    return backupsState().lastIssuedId;
}

void logLine(const QString& text) {
    qDebug().noquote() << kBackupTag << text;
}

// Identifiers are checked before they reach a script, even though every value is quoted as well.
using BoostService::_isServiceName;

QString q(const QString& value) {
    return BoostService::_psQuoted(value);
}

bool isDigest(const QString& text) {
    static const QRegularExpression kPattern(QStringLiteral("^[0-9a-f]{64}$"));
    return kPattern.match(text).hasMatch();
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

void writeUtf8(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw BackupError(
            QStringLiteral("impossible d'écrire %1 (%2)").arg(native(path), file.errorString()));
    }
}

// Lines of a script's output that begin with the marker, without it.
QSet<QString> marked(const QString& output, const QString& marker) {
    QSet<QString> out;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(marker)) out.insert(t.mid(marker.size()));
    }
    return out;
}

// Why an elevated step confirmed nothing: the run's own error (a refused prompt, a failed script),
// else a generic failure.
QString elevationFailure(const BoostService::PsResult& run) {
    if (!run.ok() && !run.error.trimmed().isEmpty()) return run.error.trimmed();
    return kElevationFailed;
}

// One elevated step of a restore through the shared runner: one prompt.
QCoro::Task<BoostService::PsResult> runElevatedStep(QString script) {
    BoostService::PsOptions options;
    options.elevated = true;
    BoostService::PsResult run = co_await BoostService::runPowerShell(std::move(script), options);
    if (!run.ok()) logLine(QStringLiteral("PS error: ") + run.error);
    co_return run;
}

// One reading of what Windows holds, run directly in the "-Command" form (the reading scripts hold no
// double quote). Whatever did not run to its end is logged here; the caller records it as not captured.
QCoro::Task<BoostService::PsResult> runReading(QString script, QString what) {
    BoostService::PsOptions options;
    options.form = BoostService::PsForm::Command;
    // A WMI or reg.exe that hangs would hold the backup (and the tab's button) forever; one that has not
    // answered in this time is not going to, and its part is simply not captured.
    options.timeLimit = std::chrono::minutes(2);
    BoostService::PsResult run = co_await BoostService::runPowerShell(std::move(script), options);
    if (!run.ok()) logLine(what + QStringLiteral(" not read: ") + BoostService::_unreadReason(run));
    co_return run;
}

// The parsed value of a reading that ran to its end; none (and a log line) when its output does not
// parse whole.
template <typename Parse>
auto parsedReading(const BoostService::PsResult& run, const QString& what, Parse parse)
    -> decltype(parse(run.output)) {
    if (!run.ok()) return std::nullopt;
    auto parsed = parse(run.output);
    if (!parsed) logLine(what + QStringLiteral(" not read: unexpected output: ") + run.output.left(200));
    return parsed;
}

// A part of a backup read back whole: its text, or why there is none in the folder ("est vide",
// "est introuvable (services.json)", "est illisible (<Windows' words>)"), worded to follow the part's name.
struct SavedPart {
    QString text;
    QString error;
};

SavedPart readSavedPart(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return {{}, QStringLiteral("est introuvable (%1 manque dans son dossier)").arg(name)};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("est illisible (%1 : %2)").arg(name, file.errorString())};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("est illisible (%1 : %2)").arg(name, file.errorString())};
    if (bytes.trimmed().isEmpty()) return {{}, QStringLiteral("est vide (%1)").arg(name)};
    return {QString::fromUtf8(bytes), {}};
}

int registryIndex(const QString& fileName) {
    static const QRegularExpression kPattern(QStringLiteral("^reg_([0-9]{1,2})\\.reg$"));
    const auto m = kPattern.match(fileName);
    return m.hasMatch() ? m.captured(1).toInt() : 1000;
}

}  // namespace

// --- tables ---

const QStringList& BoostBackupService::registryKeys() {
    static const QStringList keys{
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"),
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\DWM"),
        QStringLiteral("HKCU\\Control Panel\\Desktop"),
        QStringLiteral("HKCU\\Software\\Microsoft\\GameBar"),
        QStringLiteral("HKCU\\System\\GameConfigStore"),
        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile"),
        QStringLiteral(
            "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games"),
        QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"),
        QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\TcpipNotify"),
        QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl"),
        QStringLiteral("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection"),
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager"),
        QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers"),
    };
    return keys;
}

const QStringList& BoostBackupService::serviceNames() {
    static const QStringList names{
        QStringLiteral("SysMain"),
        QStringLiteral("WSearch"),
        QStringLiteral("DiagTrack"),
        QStringLiteral("dmwappushservice"),
        QStringLiteral("XblAuthManager"),
        QStringLiteral("XblGameSave"),
        QStringLiteral("XboxGipSvc"),
        QStringLiteral("XboxNetApiSvc"),
        QStringLiteral("WerSvc"),
        QStringLiteral("Spooler"),
        QStringLiteral("Fax"),
        QStringLiteral("WMPNetworkSvc"),
        QStringLiteral("RetailDemo"),
        QStringLiteral("MapsBroker"),
        QStringLiteral("PcaSvc"),
        QStringLiteral("WbioSrvc"),
    };
    return names;
}

const QList<BoostBackupService::TweakValue>& BoostBackupService::tweakValues() {
    static const QString priority =
        QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl");
    static const QString profile =
        QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile");
    static const QString graphics =
        QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
    static const QString gameBar = QStringLiteral("HKCU:\\Software\\Microsoft\\GameBar");
    static const QList<TweakValue> values{
        {priority, QStringLiteral("Win32PrioritySeparation")},
        {profile, QStringLiteral("NetworkThrottlingIndex")},
        {profile, QStringLiteral("SystemResponsiveness")},
        {graphics, QStringLiteral("HwSchMode")},
        {graphics, QStringLiteral("TdrLevel")},
        {gameBar, QStringLiteral("AllowAutoGameMode")},
        {gameBar, QStringLiteral("AutoGameModeEnabled")},
    };
    return values;
}

// --- composed scripts ---
// The -Command text crosses a command line, so these scripts hold no double quotes.

QString BoostBackupService::_registryExportScript(const QString& folder) {
    // Each key says how its export went: saved, not there (nothing to save), or there and not exported
    // (not captured, whatever file reg.exe may have left). Only a key Windows reports as missing is
    // absent: one it refuses to show is not.
    QString script;
    const QStringList& keys = registryKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString name = QStringLiteral("reg_%1.reg").arg(i);
        const QString drivePath = keys[i].section(QLatin1Char('\\'), 0, 0) + QStringLiteral(":\\") +
                                  keys[i].section(QLatin1Char('\\'), 1);
        script += QStringLiteral("& reg.exe export ") + q(keys[i]) + QLatin1Char(' ') +
                  q(native(folder + QLatin1Char('/') + name)) +
                  QStringLiteral(" /y 2>&1 | Out-Null; if ($LASTEXITCODE -eq 0) { ") +
                  q(QStringLiteral("EXPORTED:") + name) +
                  QStringLiteral(" } else { try { $null = Get-Item -LiteralPath ") + q(drivePath) +
                  QStringLiteral(" -ErrorAction Stop; ") + q(QStringLiteral("UNREAD:") + name) +
                  QStringLiteral(" } catch [System.Management.Automation.ItemNotFoundException] { ") +
                  q(QStringLiteral("ABSENT:") + name) + QStringLiteral(" } catch { ") +
                  q(QStringLiteral("UNREAD:") + name) + QStringLiteral(" } }\n");
    }
    return script;
}

QString BoostBackupService::_servicesScript() {
    QStringList quoted;
    for (const QString& name : serviceNames()) quoted << q(name);
    // One snapshot of Win32_Service answers for all: a service missing from a list Windows gave whole does
    // not exist, whereas a list it could not give is no reading at all (never sixteen absent services).
    // Win32_Service reports a delayed start only through DelayedAutoStart; without it a restore would
    // turn "Automatic (Delayed Start)" services into plain automatic ones.
    return QStringLiteral("$names = @(") + quoted.join(QLatin1Char(',')) +
           QStringLiteral(
               ")\n"
               "try { $all = @(Get-CimInstance -ClassName Win32_Service -ErrorAction Stop) } "
               "catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n"
               "if ($all.Count -eq 0) { [Console]::Error.WriteLine('Win32_Service : liste vide'); exit "
               "1 "
               "}\n"
               "$cim = @{}\n"
               "foreach ($w in $all) { $cim[[string]$w.Name] = $w }\n"
               "$out = foreach ($n in $names) {\n"
               "  $w = $cim[$n]\n"
               "  if ($null -eq $w) { [pscustomobject]@{ Name = $n; Status = 'NotFound'; StartType = '' }; "
               "continue }\n"
               "  $mode = [string]$w.StartMode\n"
               "  if ($mode -eq 'Auto' -and $w.DelayedAutoStart) { $mode = 'Auto (Delayed Start)' }\n"
               "  [pscustomobject]@{ Name = $n; Status = [string]$w.State; StartType = $mode }\n"
               "}\n"
               "ConvertTo-Json -InputObject @($out) -Compress\n");
}

QString BoostBackupService::_tweaksScript() {
    QStringList items;
    for (const TweakValue& v : tweakValues())
        items << QStringLiteral("  ,@(") + q(v.path) + QLatin1Char(',') + q(v.name) + QLatin1Char(')');
    // A value or key that does not exist is a state of its own (Windows' default applies); any other
    // failure (access refused) leaves the value unknown, never "absent".
    return QStringLiteral("$items = @(\n") + items.join(QLatin1Char('\n')) +
           QStringLiteral(
               "\n)\n"
               "$out = foreach ($i in $items) {\n"
               "  $v = $null\n"
               "  $state = 'set'\n"
               "  try { $v = (Get-ItemProperty -LiteralPath $i[0] -Name $i[1] -ErrorAction Stop).($i[1]) }\n"
               "  catch {\n"
               "    $e = $_.Exception\n"
               "    if ($e -is [System.Management.Automation.ItemNotFoundException] -or "
               "$e -is [System.Management.Automation.PSArgumentException] -or "
               "$_.CategoryInfo.Category -eq 'ObjectNotFound') { $state = 'absent' } else { $state = "
               "'unread' }\n"
               "  }\n"
               "  [pscustomobject]@{ Path = $i[0]; Name = $i[1]; Value = $v; State = $state }\n"
               "}\n"
               "ConvertTo-Json -InputObject @($out) -Compress\n");
}

QString BoostBackupService::_powerReadScript() {
    // powercfg prints its error on the output as well: only its exit code tells a reading from a refusal.
    return QStringLiteral(
        "$o = @(& powercfg /getactivescheme)\n"
        "if ($LASTEXITCODE -ne 0) {\n"
        "  [Console]::Error.WriteLine('powercfg /getactivescheme : code ' + $LASTEXITCODE)\n"
        "  exit 1\n"
        "}\n"
        "$o\n");
}

std::optional<QStringList> BoostBackupService::_unreadServices(const QString& output) {
    const std::optional<Json> json = parseJson(output);
    if (!json || !json->is_array()) return std::nullopt;
    QStringList seen;
    QStringList unread;
    for (const Json& item : *json) {
        if (!item.is_object()) return std::nullopt;
        const std::optional<QString> name = jsonString(item, "Name");
        const std::optional<QString> status = jsonString(item, "Status");
        const std::optional<QString> startType = jsonString(item, "StartType");
        if (!name || !status || !startType || !serviceNames().contains(*name) || seen.contains(*name))
            return std::nullopt;
        seen << *name;
        if (*status != QLatin1String("NotFound") && !_scStartType(*startType)) unread << *name;
    }
    if (seen.size() != serviceNames().size()) return std::nullopt;
    return unread;
}

std::optional<QStringList> BoostBackupService::_unreadTweaks(const QString& output) {
    const std::optional<Json> json = parseJson(output);
    if (!json || !json->is_array()) return std::nullopt;
    QList<std::pair<QString, QString>> seen;
    QStringList unread;
    for (const Json& item : *json) {
        if (!item.is_object()) return std::nullopt;
        const std::optional<QString> path = jsonString(item, "Path");
        const std::optional<QString> name = jsonString(item, "Name");
        const std::optional<QString> state = jsonString(item, "State");
        if (!path || !name || !state) return std::nullopt;
        const auto known =
            std::find_if(tweakValues().cbegin(), tweakValues().cend(),
                         [&](const TweakValue& v) { return v.path == *path && v.name == *name; });
        if (known == tweakValues().cend() || seen.contains({*path, *name})) return std::nullopt;
        seen.append({*path, *name});
        const auto value = item.find("Value");
        const bool hasValue = value != item.end() && !value->is_null();
        if (*state == QLatin1String("unread")) {
            unread << *name;
        } else if ((*state == QLatin1String("set")) != hasValue ||
                   (*state != QLatin1String("set") && *state != QLatin1String("absent"))) {
            return std::nullopt;
        }
    }
    if (seen.size() != tweakValues().size()) return std::nullopt;
    return unread;
}

std::optional<QString> BoostBackupService::_activeSchemeOf(const QString& output) {
    // One line, "<label> : <GUID>  (<name>)", whatever the language of the label.
    static const QRegularExpression kLine(QRegularExpression::anchoredPattern(
        QStringLiteral("[^\\n]*\\S[^\\n]*:\\s*([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                       "[0-9A-Fa-f]{12})(\\s+\\([^\\n]*\\))?")));
    const auto m = kLine.match(output.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

std::optional<QString> BoostBackupService::_scStartType(const QString& startType) {
    const QString t = startType.toLower();
    if (t == QLatin1String("auto") || t == QLatin1String("automatic")) return QStringLiteral("auto");
    if (t == QLatin1String("delayed-auto") || t == QLatin1String("auto (delayed start)"))
        return QStringLiteral("delayed-auto");
    if (t == QLatin1String("manual")) return QStringLiteral("demand");
    if (t == QLatin1String("disabled")) return QStringLiteral("disabled");
    return std::nullopt;
}

QString BoostBackupService::_registryImportScript(const QList<BackupRestorePlan::RegistryFile>& files) {
    // The backup folder is the user's to write, also by programs running without elevation: a file
    // checked there could be swapped before reg.exe reads it. So each file is first copied into a
    // folder only administrators and SYSTEM can write, made with those rights, and the copy is what is
    // checked and imported.
    QString lines;
    for (const BackupRestorePlan::RegistryFile& f : files) {
        if (!isDigest(f.digest)) continue;
        lines += BoostService::_checkedCopyLines(
            f.fileName, f.path, f.digest,
            QStringLiteral("& reg.exe import $c 2>&1 | Out-Null; if ($LASTEXITCODE -eq 0) { ") +
                q(QStringLiteral("IMPORTED:") + f.fileName) + QStringLiteral(" } else { ") +
                q(QStringLiteral("FAILED:") + f.fileName) + QStringLiteral(" }\n"));
    }
    if (lines.isEmpty()) return {};
    return QStringLiteral("try {\n") + BoostService::_adminOnlyFolderScript(lines) +
           QStringLiteral("} catch {\n  'FAILED:copy ' + $_.Exception.Message\n}\n");
}

QString BoostBackupService::_servicesRestoreScript(const QList<ServiceRestoreStep>& steps) {
    QString script;
    static const QStringList kScValues{QStringLiteral("auto"), QStringLiteral("delayed-auto"),
                                       QStringLiteral("demand"), QStringLiteral("disabled")};
    // A service is restored when both its start type and its state are back: a state Windows refused
    // to change leaves it not restored, named as such.
    for (const ServiceRestoreStep& s : steps) {
        if (!_isServiceName(s.name) || !kScValues.contains(s.startType)) continue;
        script += QStringLiteral("$ok = $true\n& sc.exe config ") + q(s.name) + QStringLiteral(" start= ") +
                  s.startType +
                  QStringLiteral(" 2>&1 | Out-Null; if ($LASTEXITCODE -ne 0) { $ok = $false }\n");
        if (s.status == QLatin1String("running")) {
            script += QStringLiteral("try { Start-Service -Name ") + q(s.name) +
                      QStringLiteral(" -ErrorAction Stop } catch { $ok = $false }\n");
        } else if (s.status == QLatin1String("stopped")) {
            script += QStringLiteral("try { Stop-Service -Name ") + q(s.name) +
                      QStringLiteral(" -Force -ErrorAction Stop } catch { $ok = $false }\n");
        }
        script += QStringLiteral("if ($ok) { ") + q(QStringLiteral("SERVICE:") + s.name) +
                  QStringLiteral(" } else { ") + q(QStringLiteral("FAILED:") + s.name) +
                  QStringLiteral(" }\n");
    }
    return script;
}

QString BoostBackupService::_powerRestoreScript(const QString& schemeId) {
    return QStringLiteral("& powercfg /setactive ") + q(schemeId) +
           QStringLiteral(
               " 2>&1 | Out-Null; if ($LASTEXITCODE -eq 0) { 'POWER:OK' } else { 'FAILED:power' }\n");
}

QString BoostBackupService::_backupsRoot() {
    QString root = UserFolders::localAppData() + QStringLiteral("/Vantrel/Backups");
    QDir().mkpath(root);
    return root;
}

// --- box ---

QCoro::Task<> BoostBackupService::initialize() {
    std::unique_ptr<Box>& box = backupsBox();
    if (box) co_return;
    try {
        // A damaged file would fail every call; the backup folders themselves stay on disk.
        BoxStore::Opened opened = BoxStore::openOrRecreate(kBoxName);
        if (!opened.setAsideFile.isEmpty())
            logLine(QStringLiteral("damaged box kept as %1 and started empty: %2")
                        .arg(opened.setAsideFile, opened.damage));
        box = std::move(opened.box);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("init error: ") + QString::fromUtf8(e.what()));
    }
}

bool BoostBackupService::isAvailable() {
    return backupsBox() != nullptr;
}

void BoostBackupService::reset() {
    std::unique_ptr<Box>& box = backupsBox();
    if (box) {
        try {
            box->close();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("close error: ") + QString::fromUtf8(e.what()));
        }
    }
    box.reset();
    lastIssuedId() = 0;
}

// --- operations ---

QCoro::Task<std::optional<BoostBackupEntry>> BoostBackupService::createBackup(QString label, QString note) {
    co_await initialize();
    if (!backupsBox()) co_return std::nullopt;

    // Ids are start times in milliseconds; two backups begun in the same millisecond (the first-launch
    // backup and a manual one) still get their own id and folder.
    const QString root = _backupsRoot();
    qint64 idValue = std::max<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count(),
                                      lastIssuedId() + 1);
    while (QFileInfo::exists(root + QLatin1Char('/') + QString::number(idValue)) ||
           backupsBox()->contains(QString::number(idValue)))
        ++idValue;
    lastIssuedId() = idValue;
    const QString id = QString::number(idValue);
    const QString folder = root + QLatin1Char('/') + id;
    if (!QDir().mkpath(folder))
        throw BackupError(QStringLiteral("impossible de créer le dossier ") + native(folder));

    try {
        const BoostService::PsResult registryRun =
            co_await runReading(_registryExportScript(folder), QStringLiteral("registry"));
        const QSet<QString> exported =
            registryRun.ok() ? marked(registryRun.output, QStringLiteral("EXPORTED:")) : QSet<QString>();
        const QSet<QString> absent =
            registryRun.ok() ? marked(registryRun.output, QStringLiteral("ABSENT:")) : QSet<QString>();

        // A file holds a reading or nothing: a failed run's text must never pass for the state it
        // would have read, neither in the record nor for a later restore.
        const BoostService::PsResult servicesRun =
            co_await runReading(_servicesScript(), QStringLiteral("services"));
        const std::optional<QStringList> unreadServices =
            parsedReading(servicesRun, QStringLiteral("services"), &BoostBackupService::_unreadServices);
        const bool servicesSaved = unreadServices && unreadServices->size() < serviceNames().size();
        writeUtf8(folder + QLatin1Char('/') + kServicesFile, servicesSaved ? servicesRun.output : QString());

        const BoostService::PsResult powerRun =
            co_await runReading(_powerReadScript(), QStringLiteral("power"));
        const std::optional<QString> scheme =
            parsedReading(powerRun, QStringLiteral("power"), &BoostBackupService::_activeSchemeOf);
        writeUtf8(folder + QLatin1Char('/') + kPowerFile, scheme ? powerRun.output : QString());

        const BoostService::PsResult tweaksRun =
            co_await runReading(_tweaksScript(), QStringLiteral("tweaks"));
        const std::optional<QStringList> unreadTweaks =
            parsedReading(tweaksRun, QStringLiteral("tweaks"), &BoostBackupService::_unreadTweaks);
        const bool tweaksSaved = unreadTweaks && unreadTweaks->size() < tweakValues().size();
        writeUtf8(folder + QLatin1Char('/') + kTweaksFile, tweaksSaved ? tweaksRun.output : QString());

        bool restorePoint = false;
        try {
            restorePoint = co_await BoostService::createRestorePoint(QStringLiteral("Vantrel - ") + label);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("restore point failed: ") + QString::fromUtf8(e.what()));
        }

        BoostBackupEntry entry;
        entry.id = id;
        entry.label = label;
        entry.createdAt = nowMicros();
        entry.folderPath = native(folder);
        entry.hasRestorePoint = restorePoint;
        entry.note = note;
        for (int i = 0; i < registryKeys().size(); ++i) {
            const QString name = QStringLiteral("reg_%1.reg").arg(i);
            if (absent.contains(name)) continue;
            const QFileInfo info(folder + QLatin1Char('/') + name);
            const QString digest = exported.contains(name) && info.isFile() && info.size() > 0
                                       ? sha256Of(info.filePath())
                                       : QString();
            if (digest.isEmpty()) {
                // Only this backup's own exports are ever imported: a file reg.exe left half-written goes.
                QFile::remove(info.filePath());
                entry.registryUnread << name;
            } else {
                entry.registryDigests.insert(name, digest);
            }
        }
        entry.servicesSaved = servicesSaved;
        if (servicesSaved) entry.servicesUnread = *unreadServices;
        entry.powerPlanSaved = scheme.has_value();
        entry.tweaksSaved = tweaksSaved;
        if (tweaksSaved) entry.tweaksUnread = *unreadTweaks;
        if (entry.holdsNothing()) {
            // "Empty" alone left the user guessing; the first reading that failed says why.
            for (const BoostService::PsResult* run : {&registryRun, &servicesRun, &powerRun}) {
                if (run->ok()) continue;
                entry.unreadReason = run->status == BoostService::PsStatus::NotStarted
                                         ? BoostService::_notStartedFailure(run->error).why
                                         : BoostService::_unreadReason(*run);
                break;
            }
            if (entry.unreadReason.isEmpty())
                entry.unreadReason = QStringLiteral("Windows a répondu sans rien de lisible à enregistrer");
        }

        // The engine that started the backup can end while a step runs (a graphics reset rebuilds
        // it) and close the store with it: the record then has nowhere to go.
        Box* const box = backupsBox().get();
        if (!box) throw BackupError(QStringLiteral("enregistrement impossible (stockage fermé)"));
        try {
            box->put(id, entry.toMap());
        } catch (const std::exception& e) {
            throw BackupError(
                QStringLiteral("enregistrement impossible (%1)").arg(QString::fromUtf8(e.what())));
        }
        const auto yesNo = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
        logLine(QStringLiteral(
                    "created %1: %2 registry export(s) (%3 not read), services %4, power plan %5, tweaks "
                    "%6, restore point %7")
                    .arg(id, QString::number(entry.registryDigests.size()),
                         QString::number(entry.registryUnread.size()), yesNo(entry.servicesSaved),
                         yesNo(entry.powerPlanSaved), yesNo(entry.tweaksSaved),
                         yesNo(entry.hasRestorePoint)));
        co_return entry;
    } catch (...) {
        // A folder without a record would never be listed nor deleted.
        QDir(folder).removeRecursively();
        throw;
    }
}

QCoro::Task<QList<BoostBackupEntry>> BoostBackupService::listBackups() {
    co_await initialize();
    QList<BoostBackupEntry> entries;
    if (!backupsBox()) co_return entries;
    for (const QVariant& value : backupsBox()->values()) {
        if (value.metaType() != QMetaType::fromType<QVariantMap>()) continue;
        if (std::optional<BoostBackupEntry> e = BoostBackupEntry::fromMap(value.toMap())) entries << *e;
    }
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const BoostBackupEntry& a, const BoostBackupEntry& b) { return a.createdAt > b.createdAt; });
    co_return entries;
}

BackupRestorePlan BoostBackupService::_planRestore(const BoostBackupEntry& entry) {
    BackupRestorePlan plan;
    // An empty path would name the working folder.
    const QDir dir(entry.folderPath);
    plan.folderFound = !entry.folderPath.trimmed().isEmpty() && dir.exists();
    if (!plan.folderFound) return plan;

    // Registry: only what this backup saved, unchanged since.
    QStringList present;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!info.filePath().toLower().endsWith(QLatin1String(".reg"))) continue;
        const QString name = info.fileName();
        present << name;
        const auto recorded = entry.registryDigests.constFind(name);
        if (recorded == entry.registryDigests.cend()) {
            plan.registryUnrecorded << name;
        } else if (sha256Of(info.filePath()) != *recorded) {
            plan.registryChanged << name;
        } else {
            plan.registryFiles.append({name, native(info.filePath()), *recorded});
        }
    }
    std::stable_sort(plan.registryFiles.begin(), plan.registryFiles.end(), [](const auto& a, const auto& b) {
        return registryIndex(a.fileName) < registryIndex(b.fileName);
    });
    for (auto it = entry.registryDigests.cbegin(); it != entry.registryDigests.cend(); ++it) {
        if (!present.contains(it.key())) plan.registryMissing << it.key();
    }

    // Services and power plan: only what the backup read, and only from the file exactly as the backup
    // wrote it. A part the record says was saved is checked by the parser that accepted the reading at
    // backup time: a file that is gone, empty, cut or anything else is refused with its cause, never
    // read as a backup with nothing to put back.
    const QString servicesPath = dir.filePath(kServicesFile);
    plan.hasServicesFile = entry.servicesSaved;
    if (entry.servicesSaved) {
        const SavedPart part = readSavedPart(servicesPath);
        if (!part.error.isEmpty()) {
            plan.servicesError = QStringLiteral("la liste des services de la sauvegarde ") + part.error;
        } else if (const std::optional<Json> json = parseJson(part.text);
                   !json || !_unreadServices(part.text)) {
            plan.servicesError = QStringLiteral("la liste des services de la sauvegarde est endommagée (") +
                                 kServicesFile + QLatin1Char(')');
        } else {
            for (const Json& item : *json) {
                const QString name = jsonString(item, "Name").value_or(QString());
                // The file is the user's to change, and what it says runs with administrator rights:
                // only the services a backup records, under their plain names.
                if (!_isServiceName(name) || entry.servicesUnread.contains(name)) continue;
                const std::optional<QString> mapped =
                    _scStartType(jsonString(item, "StartType").value_or(QString()));
                if (!mapped) continue;
                plan.services.append(
                    {name, *mapped, jsonString(item, "Status").value_or(QString()).toLower()});
            }
        }
    }

    const QString powerPath = dir.filePath(kPowerFile);
    plan.hasPowerFile = entry.powerPlanSaved;
    if (entry.powerPlanSaved) {
        const SavedPart part = readSavedPart(powerPath);
        const std::optional<QString> scheme =
            part.error.isEmpty() ? _activeSchemeOf(part.text) : std::optional<QString>();
        if (!part.error.isEmpty())
            plan.powerError = QStringLiteral("le plan d'alimentation de la sauvegarde ") + part.error;
        else if (!scheme)
            plan.powerError = QStringLiteral("le plan d'alimentation de la sauvegarde est endommagé (") +
                              kPowerFile + QLatin1Char(')');
        else
            plan.powerSchemeId = *scheme;
    }
    return plan;
}

QCoro::Task<QString> BoostBackupService::restoreBackup(BoostBackupEntry entry) {
    const RestoreReport report = co_await restoreBackupReport(std::move(entry));
    co_return report.summary;
}

QCoro::Task<BoostBackupService::RestoreReport> BoostBackupService::restoreBackupReport(
    BoostBackupEntry entry) {
    RestoreReport report;
    const BackupRestorePlan plan = _planRestore(entry);
    if (!plan.folderFound) {
        report.summary = kFolderNotFound + displayPath(entry.folderPath);
        co_return report;
    }

    QStringList lines;

    // Registry.
    QStringList changed = plan.registryChanged;
    QStringList registryProblems;
    if (!plan.registryFiles.isEmpty()) {
        const BoostService::PsResult run =
            co_await runElevatedStep(_registryImportScript(plan.registryFiles));
        const QString& output = run.output;
        const QSet<QString> imported = marked(output, QStringLiteral("IMPORTED:"));
        const BoostService::CheckedCopyRecords copies =
            BoostService::_readCheckedCopies(output.split(QLatin1Char('\n')));
        QStringList unconfirmed;
        QStringList copyRefusals;
        int count = 0;
        for (const auto& f : plan.registryFiles) {
            if (imported.contains(f.fileName))
                ++count;
            else if (copies.refused.contains(f.fileName))
                copyRefusals << BoostService::_copyRefusedText(f.fileName, copies.refused.value(f.fileName));
            else if (copies.changed.contains(f.fileName))
                changed << f.fileName;
            else
                unconfirmed << f.fileName;
        }
        if (count > 0) {
            lines << QString::number(count) + kRegistryRestored;
            ++report.confirmed;
        }
        registryProblems << copyRefusals;
        if (count == 0 && copies.changed.isEmpty() && copies.refused.isEmpty() &&
            marked(output, QStringLiteral("FAILED:")).isEmpty()) {
            registryProblems << elevationFailure(run);
        } else if (!unconfirmed.isEmpty()) {
            // The run stopped before these files (its folder could not be made, say): Windows' words.
            const QSet<QString> stopped = marked(output, QStringLiteral("FAILED:copy "));
            registryProblems << QStringLiteral("import non confirmé : ") +
                                    unconfirmed.join(QStringLiteral(", ")) +
                                    (stopped.isEmpty()
                                         ? QString()
                                         : QStringLiteral(" (") + *stopped.cbegin() + QLatin1Char(')'));
        }
    }
    if (!changed.isEmpty())
        registryProblems << QStringLiteral("fichier(s) modifié(s) depuis la sauvegarde, non importé(s) : ") +
                                changed.join(QStringLiteral(", "));
    if (!plan.registryUnrecorded.isEmpty())
        registryProblems << QStringLiteral("fichier(s) étranger(s) à cette sauvegarde, non importé(s) : ") +
                                plan.registryUnrecorded.join(QStringLiteral(", "));
    if (!plan.registryMissing.isEmpty())
        registryProblems << QStringLiteral("fichier(s) manquant(s) : ") +
                                plan.registryMissing.join(QStringLiteral(", "));
    if (!registryProblems.isEmpty()) {
        lines << kRegistryError + registryProblems.join(QStringLiteral(" ; "));
        ++report.failed;
    }
    if (!entry.registryUnread.isEmpty())
        lines << QStringLiteral("%1 clé(s) de registre non sauvegardée(s), laissée(s) telle(s) quelle(s)")
                     .arg(entry.registryUnread.size());

    // Services.
    if (!plan.servicesError.isEmpty()) {
        lines << kServicesError + plan.servicesError;
        ++report.failed;
    } else if (!plan.services.isEmpty()) {
        const BoostService::PsResult run = co_await runElevatedStep(_servicesRestoreScript(plan.services));
        const QString& output = run.output;
        const QSet<QString> confirmed = marked(output, QStringLiteral("SERVICE:"));
        QStringList restored;
        QStringList notRestored;
        for (const ServiceRestoreStep& s : plan.services) {
            QStringList& bucket = confirmed.contains(s.name) ? restored : notRestored;
            if (!bucket.contains(s.name)) bucket << s.name;
        }
        if (!restored.isEmpty()) {
            lines << kServicesRestored;
            ++report.confirmed;
        }
        if (!notRestored.isEmpty()) {
            ++report.failed;
            const bool ran = !restored.isEmpty() || !marked(output, QStringLiteral("FAILED:")).isEmpty();
            lines << kServicesError +
                         (ran ? QStringLiteral("non restauré(s) : ") + notRestored.join(QStringLiteral(", "))
                              : elevationFailure(run));
        }
    }
    if (plan.hasServicesFile && !entry.servicesUnread.isEmpty())
        lines << kServicesNotSaved + entry.servicesUnread.join(QStringLiteral(", "));

    // Power plan.
    if (!plan.powerError.isEmpty()) {
        lines << kPowerError + plan.powerError;
        ++report.failed;
    } else if (!plan.powerSchemeId.isEmpty()) {
        const BoostService::PsResult run = co_await runElevatedStep(_powerRestoreScript(plan.powerSchemeId));
        const QString& output = run.output;
        if (marked(output, QStringLiteral("POWER:")).contains(QStringLiteral("OK"))) {
            lines << kPowerRestored;
            ++report.confirmed;
        } else {
            ++report.failed;
            lines << kPowerError + (marked(output, QStringLiteral("FAILED:")).isEmpty()
                                        ? elevationFailure(run)
                                        : QStringLiteral("powercfg a refusé le plan ") + plan.powerSchemeId);
        }
    }

    const QString result = lines.isEmpty() ? kNothingToRestore : lines.join(QStringLiteral(" • "));
    logLine(QStringLiteral("restore %1: %2").arg(entry.id, result));
    report.summary = result;
    co_return report;
}

namespace {

// Empties the backup's folder and removes it, through the file tree (no link is ever followed). Raises
// BackupError naming what stayed: the record is then kept, so the backup stays listed and can be
// deleted again, rather than its folder staying on the disk unseen.
void removeBackupFolder(const QString& folder) {
    namespace bs = BoostService;
    platform::FileTree& tree = platform::FileTree::current();
    const platform::NativePath path = bs::_nativePath(folder);
    QStringList stayed;
    try {
        const bs::Emptying emptying = bs::_deleteFolderContentsNow(tree, path);
        stayed = bs::_stayedParts(emptying);
    } catch (const bs::FolderAccessError& e) {
        stayed << e.place() + QStringLiteral(" non lu");
    }
    platform::FileTreeError error;
    if (stayed.isEmpty() && !tree.removeFolder(path, &error) && !error.notFound)
        stayed << QStringLiteral("dossier ") + folder + QStringLiteral(" : ") +
                      QString::fromStdString(error.message).trimmed();
    if (!stayed.isEmpty()) {
        logLine(QStringLiteral("delete folder failed: ") + stayed.join(QStringLiteral(" ; ")));
        throw BackupError(QStringLiteral("sauvegarde non supprimée, ") + stayed.join(QStringLiteral(" ; ")));
    }
}

}  // namespace

QCoro::Task<> BoostBackupService::deleteBackup(BoostBackupEntry entry) {
    co_await initialize();

    // Deleting a whole tree from a path read back from storage: only ever this backup's own folder.
    const QFileInfo folder(entry.folderPath);
    if (!entry.folderPath.trimmed().isEmpty() && folder.isDir()) {
        // A link in place of the folder would lead the deletion into whatever it points at.
        const QString root = QFileInfo(_backupsRoot()).canonicalFilePath();
        const bool own = !entry.id.isEmpty() && !folder.isSymLink() && folder.fileName() == entry.id &&
                         QFileInfo(folder.absolutePath()).canonicalFilePath() == root && !root.isEmpty();
        if (!own)
            logLine(QStringLiteral("delete folder failed: %1 is not a backup folder").arg(entry.folderPath));
        else
            removeBackupFolder(folder.absoluteFilePath());
    }

    if (!backupsBox()) co_return;
    try {
        backupsBox()->remove(entry.id);
    } catch (const std::exception& e) {
        // The record stays and the next listing shows it again.
        logLine(QStringLiteral("delete record failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace vantrel
