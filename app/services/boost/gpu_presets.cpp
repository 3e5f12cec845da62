#include "app/services/boost/gpu_presets.h"

#include "app/common/json.h"
#include "app/common/reg_export_check.h"
#include "app/platform/private_folder.h"
#include "app/platform/user_folders.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/checked_copy.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <stdexcept>

#ifdef VANTREL_NVIDIA_PROFILES_PACKED
// Resources of a static library must be registered by hand before first use.
static void initNvidiaProfileAssets() {
    Q_INIT_RESOURCE(nvidia_profiles);
}
#endif

namespace vantrel::BoostService {

const QString kGpuUnavailableMessage = QStringLiteral("Optimisation GPU indisponible sur ce système.");

const QString kGpuDetectionScript = QStringLiteral(
    "try {\n"
    "  $names = @(Get-CimInstance -ClassName Win32_VideoController -ErrorAction Stop | "
    "ForEach-Object { [string]$_.Name } | Where-Object { -not [string]::IsNullOrWhiteSpace($_) })\n"
    "} catch {\n"
    "  [Console]::Error.WriteLine($_.Exception.Message)\n"
    "  exit 1\n"
    "}\n"
    "ConvertTo-Json -InputObject $names -Compress");

namespace {

const char* const kPresetsTag = "[GpuPresets]";
const QString kRecordFile = QStringLiteral("preset.txt");
// Beside the record of an apply: what it did not confirm, one French line each. It is there from before
// the run and goes only once every part of the preset was confirmed, so an apply cut short (a run that
// stopped after the record, a crash) never makes its preset the current one.
const QString kUnconfirmedFile = QStringLiteral("unconfirmed.txt");
const QString kNvidiaRootName = QStringLiteral("NvidiaProfileBackups");
const QString kAmdRootName = QStringLiteral("AmdProfileBackups");
const QString kBackupFailedMessage = QStringLiteral(
    "Sauvegarde impossible : aucun réglage n'a été appliqué. Relancez Vantrel en administrateur.");
// A registry export larger than this is not one of ours; it is refused without being read whole.
constexpr qint64 kMaxExportBytes = 64 * 1024 * 1024;

// One registry export of a backup folder and the key it was made from (reg.exe form).
struct KeyExport {
    QString fileName;
    QString key;
};

const QString kNvTweakKey =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak");
const QString kNvControlPanelKey =
    QStringLiteral("HKCU\\SOFTWARE\\NVIDIA Corporation\\Global\\NvControlPanel2\\Client");
const QString kGameConfigStoreKey = QStringLiteral("HKCU\\System\\GameConfigStore");
const QString kGraphicsDriversKey =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
const QString kAmdKmdapKey =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters");
const QString kAtikmpagKey =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\atikmpag\\Parameters");

const QList<KeyExport>& nvidiaExports() {
    static const QList<KeyExport> k = {
        {QStringLiteral("reg_nvtweak.reg"), kNvTweakKey},
        {QStringLiteral("reg_multimedia.reg"),
         QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile")},
        {QStringLiteral("reg_games.reg"),
         QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows "
                        "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games")},
        {QStringLiteral("reg_gamedvr.reg"), kGameConfigStoreKey},
    };
    return k;
}

const QList<KeyExport>& amdExports() {
    static const QList<KeyExport> k = {
        {QStringLiteral("reg_graphicsdrivers.reg"), kGraphicsDriversKey},
        {QStringLiteral("reg_amdkmdap.reg"), kAmdKmdapKey},
        {QStringLiteral("reg_atikmpag.reg"), kAtikmpagKey},
    };
    return k;
}

struct RegValue {
    QString key;
    QString name;
};

// Older NVIDIA tweaks that are risky with current drivers; the last one is cleaned at apply only.
const QList<RegValue>& nvidiaCleanup(bool atRestore) {
    static const QList<RegValue> kRestore = {
        {kNvTweakKey, QStringLiteral("DisableDynamicPstate")},
        {kNvTweakKey, QStringLiteral("RmEnableGsync")},
        {kNvControlPanelKey, QStringLiteral("AllowGSyncInWindowed")},
        {kNvControlPanelKey, QStringLiteral("AllowGSyncInFullscreen")},
    };
    static const QList<RegValue> kApply =
        kRestore + QList<RegValue>{{kGameConfigStoreKey, QStringLiteral("GameDVR_FSEBehaviorMode")}};
    return atRestore ? kRestore : kApply;
}

struct AmdValue {
    QString key;
    QString name;
    int esport;
    int performance;  // balanced writes these as well
};

const QList<AmdValue>& amdValues() {
    static const QList<AmdValue> k = {
        {kGraphicsDriversKey, QStringLiteral("HwSchMode"), 2, 2},
        {kGraphicsDriversKey, QStringLiteral("TdrDelay"), 10, 10},
        {kAmdKmdapKey, QStringLiteral("PP_SclkDeepSleepDisable"), 1, 0},
        {kAmdKmdapKey, QStringLiteral("PP_PcieDeepSleepEnable"), 0, 1},
        {kAmdKmdapKey, QStringLiteral("PP_GPUPowerGatingDisable"), 1, 0},
        {kAmdKmdapKey, QStringLiteral("PP_MemPllPowerGatingDisable"), 1, 0},
        {kAtikmpagKey, QStringLiteral("DisableDrmdmaPowerGating"), 1, 0},
    };
    return k;
}

// Copies a folder tree with plain files only: links (symbolic links, junctions) are neither read nor
// followed, and nothing is written through a link found at the destination. The copies run with
// administrator rights between the driver's folder under ProgramData and a backup folder the user owns.
// Every file (or folder) that could not be read or copied adds one to $copied.Failures, so that a caller
// can tell a whole copy from a partial one (a table, not a number: the function changes the caller's own).
const QString kCopyPlainTreeFunction = QStringLiteral(
    "$copied = @{ Failures = 0 }\n"
    "function Copy-PlainTree([string]$From, [string]$To) {\n"
    "  try { $source = Get-Item -LiteralPath $From -Force -ErrorAction Stop } catch { $copied.Failures++; "
    "return }\n"
    "  if (-not $source.PSIsContainer -or ($source.Attributes -band [IO.FileAttributes]::ReparsePoint)) { "
    "return }\n"
    "  $target = Get-Item -LiteralPath $To -Force -ErrorAction SilentlyContinue\n"
    "  if ($target -and (-not $target.PSIsContainer -or ($target.Attributes -band "
    "[IO.FileAttributes]::ReparsePoint))) { $copied.Failures++; return }\n"
    "  if (-not $target) { try { [void][IO.Directory]::CreateDirectory($To) } catch { "
    "$copied.Failures++; "
    "return } }\n"
    "  try { $items = @(Get-ChildItem -LiteralPath $From -Force -ErrorAction Stop) } catch { "
    "$copied.Failures++; return }\n"
    "  foreach ($item in $items) {\n"
    "    if ($item.Attributes -band [IO.FileAttributes]::ReparsePoint) { continue }\n"
    "    $destination = Join-Path $To $item.Name\n"
    "    if ($item.PSIsContainer) { Copy-PlainTree $item.FullName $destination; continue }\n"
    "    $existing = Get-Item -LiteralPath $destination -Force -ErrorAction SilentlyContinue\n"
    "    if ($existing -and ($existing.PSIsContainer -or ($existing.Attributes -band "
    "[IO.FileAttributes]::ReparsePoint))) { $copied.Failures++; continue }\n"
    "    try { [IO.File]::Copy($item.FullName, $destination, $true) } catch { $copied.Failures++ }\n"
    "  }\n"
    "}\n");

const QString kDrsFolder = QStringLiteral("(Join-Path $env:ProgramData 'NVIDIA Corporation\\Drs')");

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The start of the error that stops an apply whose backup could not be made: nothing is applied after it.
const QString kBackupFailedMark = QStringLiteral("BACKUP:");

QString backupFailure(const QString& what) {
    return QStringLiteral("throw (") % _psQuoted(kBackupFailedMark + what) % QStringLiteral(")");
}

// "HKLM:\\…": a key as the registry provider names it.
QString drivePath(const QString& key) {
    return key.section(QLatin1Char('\\'), 0, 0) % QStringLiteral(":\\") % key.section(QLatin1Char('\\'), 1);
}

// A key that does not exist has nothing to save (the restore then clears the values the preset wrote);
// one that exists and could not be exported stops the run before anything is changed.
QString exportLine(const KeyExport& keyExport) {
    return QStringLiteral("if (Test-Path -LiteralPath ") % _psQuoted(drivePath(keyExport.key)) %
           QStringLiteral(") {\n  & reg.exe export ") % _psQuoted(keyExport.key) %
           QStringLiteral(" (Join-Path $bp ") % _psQuoted(keyExport.fileName) %
           QStringLiteral(") /y 2>&1 | Out-Null\n  if ($LASTEXITCODE -ne 0) { ") %
           backupFailure(keyExport.fileName) % QStringLiteral(" }\n}\n");
}

// The record is the last step of the backup: a record that could not be written is a backup that was not
// made, and nothing is changed after it.
QString recordLine(const QString& word) {
    return QStringLiteral("try {\n  Set-Content -LiteralPath (Join-Path $bp ") % _psQuoted(kRecordFile) %
           QStringLiteral(") -Value ") % _psQuoted(word) %
           QStringLiteral(" -Encoding utf8 -ErrorAction Stop\n} catch { ") % backupFailure(kRecordFile) %
           QStringLiteral(" }\n");
}

// Deletes one value with a hidden reg.exe, waited for, and confirms it is gone: reg.exe's exit code, or
// when that is not 0 a read of the value, since reg.exe fails as well for a value that is not there (gone,
// as asked). A value still there, or one Windows will not show, prints "REFUSED:" and its name.
const QString kRemoveValueFunction = QStringLiteral(
    "function Remove-PresetValue([string]$Arguments, [string]$Path, [string]$Name) {\n"
    "  $code = $null\n"
    "  try {\n"
    "    $p = Start-Process -FilePath 'reg.exe' -ArgumentList $Arguments -WindowStyle Hidden -Wait -PassThru "
    "-ErrorAction Stop\n"
    "    $code = $p.ExitCode\n"
    "  } catch { $code = $null }\n"
    "  if ($code -eq 0) { return }\n"
    "  try { $null = Get-ItemProperty -LiteralPath $Path -Name $Name -ErrorAction Stop }\n"
    "  catch {\n"
    "    $e = $_.Exception\n"
    "    if ($e -is [System.Management.Automation.ItemNotFoundException] -or $e -is "
    "[System.Management.Automation.PSArgumentException] -or $_.CategoryInfo.Category -eq 'ObjectNotFound') "
    "{ return }\n"
    "  }\n"
    "  'REFUSED:' + $Name\n"
    "}\n");

QString removeValueLine(const QString& key, const QString& name) {
    return QStringLiteral("Remove-PresetValue ") %
           _psQuoted(QStringLiteral("delete \"") % key % QStringLiteral("\" /v ") % name %
                     QStringLiteral(" /f")) %
           QLatin1Char(' ') % _psQuoted(drivePath(key)) % QLatin1Char(' ') % _psQuoted(name) %
           QLatin1Char('\n');
}

// Imports the export from the elevated run's own copy once it has the digest of what the application
// checked (_checkedCopyLines); one reg.exe refused prints "FAILED:" and its name. `before` runs first, and
// only for an intact copy. reg.exe runs in the elevated PowerShell's own hidden console, so its exit code
// is read.
QString importBlock(const RegImport& import, const QString& before = {}) {
    return _checkedCopyLines(import.fileName, nativePath(import.path), import.sha256,
                             before %
                                 QStringLiteral("& reg.exe import $c 2>&1 | Out-Null\nif ($LASTEXITCODE "
                                                "-ne 0) { ") %
                                 _psQuoted(QStringLiteral("FAILED:") + import.fileName) %
                                 QStringLiteral(" }\n"));
}

QString nvidiaLabel(NvidiaOptimizationPreset preset) {
    return preset == NvidiaOptimizationPreset::esport ? QStringLiteral("Vantrel Esport")
                                                      : QStringLiteral("Vantrel Performance");
}

QString nvidiaRecordWord(NvidiaOptimizationPreset preset) {
    return preset == NvidiaOptimizationPreset::esport ? QStringLiteral("Esport") : QStringLiteral("Vantrel");
}

QString rootPath(const QString& name) {
    QString base = UserFolders::localAppData();
    if (base.isEmpty()) base = UserFolders::temp();
    return QDir(base).filePath(QStringLiteral("Vantrel/") + name);
}

QString ensureRoot(const QString& name) {
    QString root = rootPath(name);
    if (!QDir().mkpath(root))
        throw std::runtime_error(
            QStringLiteral("impossible de créer le dossier %1").arg(nativePath(root)).toStdString());
    return root;
}

QString createBackupFolder(const QString& root) {
    const QString name = _backupFolderName(nowMicros());
    if (!QDir(root).mkdir(name))
        throw std::runtime_error(QStringLiteral("impossible de créer le dossier de sauvegarde %1")
                                     .arg(nativePath(QDir(root).filePath(name)))
                                     .toStdString());
    return nativePath(QDir(root).filePath(name));
}

// The run stopped at its backup step (see exportLine), before changing anything.
bool backupFailed(const PsResult& run) {
    return run.status == PsStatus::Error && run.error.startsWith(kBackupFailedMark);
}

bool holdsRecord(const QString& folder) {
    return QFileInfo(QDir(folder).filePath(kRecordFile)).isFile();
}

QString unconfirmedPath(const QString& folder) {
    return QDir(folder).filePath(kUnconfirmedFile);
}

bool writeUnconfirmed(const QString& folder, const QStringList& lines) {
    QFile file(unconfirmedPath(folder));
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// The backup folder of a new apply, marked unconfirmed before anything runs. Raises std::runtime_error
// when the mark cannot be written: the apply could then not keep its record true.
QString startBackupFolder(const QString& root) {
    const QString folder = createBackupFolder(root);
    if (!writeUnconfirmed(folder, {QStringLiteral("application non confirmée")})) {
        QFile::remove(unconfirmedPath(folder));
        QDir().rmdir(folder);
        throw std::runtime_error(
            QStringLiteral("impossible d'écrire %1").arg(nativePath(unconfirmedPath(folder))).toStdString());
    }
    return folder;
}

// What was not confirmed replaces the mark; a mark that cannot be rewritten still says "unconfirmed".
void noteUnconfirmed(const QString& folder, const QStringList& lines) {
    if (!writeUnconfirmed(folder, lines))
        qDebug().noquote() << kPresetsTag << "unconfirmed parts not recorded in" << folder;
}

void confirmApplied(const QString& folder) {
    if (!QFile::remove(unconfirmedPath(folder)))
        qDebug().noquote() << kPresetsTag << "confirmation not recorded in" << folder;
}

// After a failed run: the folder goes while the elevated run left no record in it, and is named as the
// backup only when it became one (its unconfirmed mark then stays).
std::optional<QString> keptBackup(const QString& folder) {
    if (holdsRecord(folder)) return folder;
    QFile::remove(unconfirmedPath(folder));
    QDir().rmdir(folder);  // only ever removes an empty folder
    return std::nullopt;
}

// The output of a preset's elevated run, one record a line. It counts only when the run ended as it
// should and printed its last line, "OK": each line is then read whole.
struct RunRecord {
    bool complete = false;
    QStringList lines;
    bool has(const QString& line) const { return lines.contains(line); }
};

RunRecord readRun(const PsResult& run) {
    RunRecord record;
    if (!run.ok()) return record;
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) record.lines << t;
    }
    record.complete = !record.lines.isEmpty() && record.lines.last() == QLatin1String("OK");
    return record;
}

// The values the run could not confirm ("REFUSED:<name>"), in the preset's order.
QStringList refusedValues(const RunRecord& record, const QStringList& names) {
    QStringList refused;
    for (const QString& name : names) {
        if (record.has(QStringLiteral("REFUSED:") + name)) refused << name;
    }
    return refused;
}

QStringList namesOf(const QList<RegValue>& values) {
    QStringList names;
    for (const RegValue& value : values) names << value.name;
    return names;
}

// Why an elevated run gave no confirmed record, from what the runner saw. The run already had an
// administrator's rights when it ran at all, so "relaunch as administrator" was never the cure: a refused
// prompt, a PowerShell that ran nothing, a time-out and a refusal in Windows' words are each said.
QString unconfirmedRunCause(const PsResult& run) {
    QString cause;
    switch (run.status) {
        case PsStatus::Declined:
        case PsStatus::TimedOut:
            cause = _readFailure(run).why;
            break;
        case PsStatus::Ok:
            cause = QStringLiteral("le script s'est terminé sans confirmer toutes ses étapes");
            break;
        case PsStatus::NotStarted:
        case PsStatus::Error:
            cause = run.error.trimmed();
            if (cause.isEmpty()) cause = QStringLiteral("le script a échoué sans donner de raison");
            break;
    }
    while (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
    return cause;
}

// An apply or a restore that confirmed nothing. `nothingChanged`: nothing was written, as the run's own
// record shows (an apply's backup record comes before its first change; a prompt refused or a
// PowerShell that ran nothing ran no step of a restore).
QString unconfirmedRunMessage(const PsResult& run, bool restore, bool nothingChanged) {
    const QString what = restore ? QStringLiteral("Restauration") : QStringLiteral("Application");
    if (nothingChanged)
        return what % QStringLiteral(" non effectuée : ") % unconfirmedRunCause(run) %
               QStringLiteral(". Aucun réglage n'a été modifié.");
    return what % QStringLiteral(" incomplète : ") % unconfirmedRunCause(run) % QLatin1Char('.');
}

// A restore whose run did no step: the prompt was refused, or PowerShell ran nothing.
bool restoreRanNoStep(const PsResult& run) {
    return run.status == PsStatus::Declined ||
           (run.status == PsStatus::Error && !run.completed && run.error == kRanNothingMessage);
}

// What the user reads of an apply that did not confirm every part: partial while some part was
// confirmed, else nothing was applied.
QString unconfirmedApplyMessage(const QString& label, bool someConfirmed, const QStringList& failed) {
    return QStringLiteral("PROFIL '") % label %
           (someConfirmed ? QStringLiteral("' partiellement appliqué : ")
                          : QStringLiteral("' non appliqué : ")) %
           failed.join(QStringLiteral(" ; "));
}

std::optional<QString>& assetOverride() {
    static std::optional<QString> folder;
    return folder;
}

// The folder of one apply's profile file, removed with everything in it when the apply ends.
class ProfileFolder {
public:
    ProfileFolder() = default;
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;
    ~ProfileFolder() {
        if (!_path.isEmpty()) QDir(_path).removeRecursively();
    }

    // A fresh "vn-…" folder in the temporary folder. NVIDIA Profile Inspector reads the file in it with
    // administrator rights, so nobody else may put another file in its place: run elevated, as the
    // application is, only administrators may write there; otherwise only the current user.
    bool create() {
        const QString temp = UserFolders::temp();
        if (temp.isEmpty() || !QFileInfo(temp).isDir()) return false;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QString path = QDir(temp).filePath(
                QStringLiteral("vn-") + QString::number(QRandomGenerator::system()->generate64(), 36));
            std::string why;
            if (platform::createElevatedPrivateFolder(QFile::encodeName(path).toStdString(), &why)) {
                _path = path;
                return true;
            }
            qDebug().noquote() << kPresetsTag << "profile folder not made:" << QString::fromStdString(why);
        }
        return false;
    }
    QString filePath(const QString& name) const { return QDir(_path).filePath(name); }

private:
    QString _path;
};

// The prepared profile's path, empty when the asset or the file is missing: the apply then goes on
// without the import.
QString prepareProfile(NvidiaOptimizationPreset preset, ProfileFolder& folder) {
    try {
#ifdef VANTREL_NVIDIA_PROFILES_PACKED
        initNvidiaProfileAssets();
#endif
        const QString root = assetOverride().value_or(QStringLiteral(":/assets/data"));
        QFile asset(QDir(root).filePath(preset == NvidiaOptimizationPreset::esport
                                            ? QStringLiteral("d0.bin")
                                            : QStringLiteral("d1.bin")));
        if (!asset.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << kPresetsTag << "no profile asset for" << nvidiaLabel(preset);
            return {};
        }
        const QString text = _transcodeNvidiaProfile(asset.readAll());
        if (!folder.create()) return {};
        const QString path = folder.filePath(nvidiaRecordWord(preset).toLower() + QStringLiteral(".nip"));
        QFile out(path);
        const QByteArray bytes = text.toUtf8();
        if (!out.open(QIODevice::NewOnly) || out.write(bytes) != bytes.size() || !out.flush()) return {};
        return nativePath(path);
    } catch (const std::exception& e) {
        qDebug().noquote() << kPresetsTag << "profile not prepared:" << e.what();
        return {};
    }
}

// The exports of a restore that passed the check, and the names of those that did not.
struct CheckedExports {
    QList<RegImport> imports;
    QStringList refused;  // file names
};

// Reads each documented export of the backup folder and checks it. The elevated run imports only what
// passed, from its own copy with the same digest. A missing export is not refused: its key did not exist
// when the backup was made.
CheckedExports checkExports(const QString& backupFolder, const QList<KeyExport>& exports) {
    CheckedExports checked;
    for (const KeyExport& keyExport : exports) {
        const QFileInfo info(QDir(backupFolder).filePath(keyExport.fileName));
        if (!info.exists() && !info.isSymLink()) continue;
        QByteArray bytes;
        QString problem;
        QFile file(info.filePath());
        if (!info.isFile() || info.size() > kMaxExportBytes) {
            problem = QStringLiteral("not a registry export file");
        } else if (!file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
        } else {
            bytes = file.read(kMaxExportBytes + 1);
            const RegExportCheck check = checkRegExport(bytes, keyExport.key);
            if (!check.accepted) problem = check.reason;
        }
        if (!problem.isEmpty()) {
            qDebug().noquote() << kPresetsTag << keyExport.fileName << "refused:" << problem;
            checked.refused << keyExport.fileName;
            continue;
        }
        checked.imports.append({keyExport.fileName, info.filePath(), _sha256Hex(bytes)});
    }
    return checked;
}

// What a restore's run did not confirm: the exports refused before it or not imported in it (altered
// after the check, or refused by reg.exe; a copy Windows refused is named with Windows' words), and the
// values it was to clear and could not. `tried` and `missed` count the run's own parts, so that a
// partial restore can be told from one that did nothing; `skippedWith` counts, per export, the values
// whose clearing runs only once that export's copy was checked (none ran for an export not imported).
struct RestoreGaps {
    QStringList failed;  // French, one part each
    int tried = 0;
    int missed = 0;
};

RestoreGaps restoreGaps(const RunRecord& record, const CheckedExports& checked, const QStringList& cleared,
                        const QHash<QString, int>& skippedWith = {}) {
    RestoreGaps gaps;
    QStringList files = checked.refused;
    QStringList copyRefusals;
    const CheckedCopyRecords copies = _readCheckedCopies(record.lines);
    for (const RegImport& import : checked.imports) {
        if (copies.refused.contains(import.fileName)) {
            copyRefusals << _copyRefusedText(import.fileName, copies.refused.value(import.fileName));
            gaps.missed += 1 + skippedWith.value(import.fileName);
        } else if (copies.changed.contains(import.fileName)) {
            files << import.fileName;
            gaps.missed += 1 + skippedWith.value(import.fileName);
        } else if (record.has(QStringLiteral("FAILED:") + import.fileName)) {
            files << import.fileName;
            ++gaps.missed;
        }
    }
    if (!files.isEmpty()) gaps.failed << files.join(QStringLiteral(", ")) + QStringLiteral(" refusé(s)");
    gaps.failed << copyRefusals;
    const QStringList kept = refusedValues(record, cleared);
    if (!kept.isEmpty())
        gaps.failed << QStringLiteral("suppression refusée pour ") + kept.join(QStringLiteral(", "));
    gaps.tried = int(checked.imports.size() + cleared.size());
    gaps.missed += int(kept.size());
    return gaps;
}

QString restoreGapsMessage(const RestoreGaps& gaps) {
    // Windows' own words may end the last part with their full stop already.
    QString message = QStringLiteral("Restauration incomplète : ") + gaps.failed.join(QStringLiteral(" ; "));
    if (!message.endsWith(QLatin1Char('.'))) message += QLatin1Char('.');
    return message;
}

// What the restore said of the DRS copy: "OK", "NONE" (the backup held none) or "FAILED" (also when it
// said nothing).
QString drsRestoreOutcome(const RunRecord& record) {
    if (record.has(QStringLiteral("DRS:OK"))) return QStringLiteral("OK");
    if (record.has(QStringLiteral("DRS:NONE"))) return QStringLiteral("NONE");
    return QStringLiteral("FAILED");
}

}  // namespace

// --- Detection ---

NvidiaGpuSupportInfo _parseGpuSupport(const QString& output) {
    NvidiaGpuSupportInfo info;
    const QString text = output.trimmed();
    if (const std::optional<Json> json = parseJson(text)) {
        if (json->is_array()) {
            for (const Json& element : *json) {
                const QString name =
                    element.is_string() ? toQ(element.get<std::string>()) : toQ(element.dump()).trimmed();
                if (!element.is_null() && !name.trimmed().isEmpty()) info.names << name.trimmed();
            }
        } else if (json->is_string()) {
            const QString name = toQ(json->get<std::string>()).trimmed();
            if (!name.isEmpty()) info.names << name;
        }
    } else {
        static const QRegularExpression kLineBreaks(QStringLiteral("[\\r\\n]+"));
        for (const QString& line : text.split(kLineBreaks)) {
            const QString name = line.trimmed();
            if (!name.isEmpty() && !name.startsWith(QLatin1String("<Objs"))) info.names << name;
        }
    }
    const QString all = info.names.join(QLatin1Char(' ')).toLower();
    info.hasNvidia = all.contains(QLatin1String("nvidia")) || all.contains(QLatin1String("geforce")) ||
                     all.contains(QLatin1String("rtx")) || all.contains(QLatin1String("gtx"));
    info.hasAmd = all.contains(QLatin1String("amd")) || all.contains(QLatin1String("radeon"));
    return info;
}

QCoro::Task<NvidiaGpuSupportInfo> getNvidiaGpuSupport() {
    NvidiaGpuSupportInfo unread;
    if (!platform::windowsFacilitiesAvailable()) {
        unread.failure = _windowsOnlyFailure().why;
        unread.retryHelps = false;
        co_return unread;
    }
    const PsResult run = co_await runPowerShell(kGpuDetectionScript);
    // The script always prints a list, if an empty one: no output is no reading.
    if (run.ok() && !run.output.trimmed().isEmpty()) co_return _parseGpuSupport(run.output);
    qDebug().noquote() << kPresetsTag << "detection failed:" << int(run.status) << run.error;
    const ReadFailure failure = _readFailure(run);
    unread.retryHelps = failure.retryHelps;
    // A detection that ran and gave nothing usable says what it could not do; otherwise the runner's
    // words say why it did not run (not started, ran nothing, no answer in time).
    const bool ranDetection =
        run.status == PsStatus::Ok || (run.status == PsStatus::Error && failure.retryHelps);
    unread.failure =
        ranDetection ? QStringLiteral("Windows n'a pas pu lister les cartes graphiques") : failure.why;
    co_return unread;
}

// --- Backup folders and records ---

QString _nvidiaBackupRoot() {
    return ensureRoot(kNvidiaRootName);
}

QString _amdBackupRoot() {
    return ensureRoot(kAmdRootName);
}

QString _backupFolderName(SystemTime time) {
    QString name = isoLocalText(time);
    name.replace(QLatin1Char('T'), QLatin1Char('_'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name.replace(QLatin1Char('.'), QLatin1Char('-'));
    return name;
}

std::optional<QString> _newestBackupFolder(const QString& root) {
    QStringList names =
        QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });
    for (const QString& name : names) {
        const QString folder = nativePath(QDir(root).filePath(name));
        if (holdsRecord(folder)) return folder;
    }
    return std::nullopt;
}

QString _readPresetRecord(const QString& folder) {
    QFile file(QDir(folder).filePath(kRecordFile));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("impossible de lire %1 (%2)")
                                     .arg(nativePath(file.fileName()), file.errorString())
                                     .toStdString());
    }
    QString text = QString::fromUtf8(file.readAll()).trimmed();
    while (text.startsWith(QChar(0xFEFF))) text = text.mid(1).trimmed();
    return text;
}

std::optional<NvidiaOptimizationPreset> _nvidiaPresetFromRecord(const QString& record) {
    if (record == QLatin1String("Esport")) return NvidiaOptimizationPreset::esport;
    if (record == QLatin1String("Vantrel")) return NvidiaOptimizationPreset::performance;
    return std::nullopt;
}

std::optional<AmdOptimizationPreset> _amdPresetFromRecord(const QString& record) {
    if (record == QStringLiteral("Équilibré")) return AmdOptimizationPreset::balanced;
    if (record == QLatin1String("Performance")) return AmdOptimizationPreset::performance;
    if (record == QLatin1String("Esport")) return AmdOptimizationPreset::esport;
    return std::nullopt;
}

// Reading makes no folder: a missing root holds no backup, and opening the boost screen leaves the disk
// as it was. Only an apply creates its root.
QCoro::Task<std::optional<QString>> latestNvidiaOptimizationBackupPath() {
    co_return _newestBackupFolder(rootPath(kNvidiaRootName));
}

QCoro::Task<std::optional<QString>> latestAmdOptimizationBackupPath() {
    co_return _newestBackupFolder(rootPath(kAmdRootName));
}

QCoro::Task<std::optional<NvidiaOptimizationPreset>> currentNvidiaPreset() {
    const std::optional<QString> folder = _newestBackupFolder(rootPath(kNvidiaRootName));
    if (!folder || QFileInfo::exists(unconfirmedPath(*folder))) co_return std::nullopt;
    co_return _nvidiaPresetFromRecord(_readPresetRecord(*folder));
}

QCoro::Task<std::optional<AmdOptimizationPreset>> currentAmdPreset() {
    const std::optional<QString> folder = _newestBackupFolder(rootPath(kAmdRootName));
    if (!folder || QFileInfo::exists(unconfirmedPath(*folder))) co_return std::nullopt;
    co_return _amdPresetFromRecord(_readPresetRecord(*folder));
}

// --- Profile assets ---

QString _transcodeNvidiaProfile(const QByteArray& asset) {
    QString text;
    if (asset.size() >= 2 && uchar(asset[0]) == 0xFF && uchar(asset[1]) == 0xFE) {
        QStringDecoder decode(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        text = decode(QByteArrayView(asset).sliced(2));
    } else {
        text = QString::fromUtf8(asset);
    }
    static const QRegularExpression kEncoding(QStringLiteral("encoding=\"utf-16\""),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kProfileName(QStringLiteral("<ProfileName>[^<]+</ProfileName>"));
    const QRegularExpressionMatch encoding = kEncoding.match(text);
    if (encoding.hasMatch())
        text.replace(encoding.capturedStart(), encoding.capturedLength(),
                     QStringLiteral("encoding=\"utf-8\""));
    const QRegularExpressionMatch name = kProfileName.match(text);
    if (name.hasMatch()) {
        text.replace(name.capturedStart(), name.capturedLength(),
                     QStringLiteral("<ProfileName>Base Profile</ProfileName>"));
    }
    return text;
}

void overrideNvidiaProfileAssetsForTests(std::optional<QString> folder) {
    assetOverride() = std::move(folder);
}

// --- Scripts ---

QString _nvidiaApplyScript(const QString& backupFolder, NvidiaOptimizationPreset preset,
                           const QString& profilePath, const QString& programFolder) {
    QString script = QStringLiteral("$ErrorActionPreference = 'Continue'\n$bp = ") % _psQuoted(backupFolder) %
                     QStringLiteral("\n") % kCopyPlainTreeFunction % QStringLiteral("$drs = ") % kDrsFolder %
                     QStringLiteral(
                         "\nif (Test-Path -LiteralPath $drs -PathType Container) { Copy-PlainTree $drs "
                         "(Join-Path $bp 'drs') }\nif ($copied.Failures -gt 0) { ") %
                     backupFailure(QStringLiteral("drs")) % QStringLiteral(" }\n");
    for (const KeyExport& keyExport : nvidiaExports()) script += exportLine(keyExport);
    script += recordLine(nvidiaRecordWord(preset));
    // Only folders that take administrator rights to write: the program's own, and ProgramFiles. A copy
    // under the user's profile could be any program, run here as administrator. The tool's exit code is
    // all it says of the import: what the driver makes of the profile is not read back.
    script +=
        QStringLiteral("$profileState = 'NOFILE'\n$nip = ") % _psQuoted(profilePath) %
        QStringLiteral(
            "\nif ($nip -and (Test-Path -LiteralPath $nip -PathType Leaf)) {\n"
            "  $profileState = 'NOTOOL'\n"
            "  $npi = $null\n"
            "  $places = @((Join-Path ") %
        _psQuoted(nativePath(programFolder)) %
        QStringLiteral(
            " 'tools\\nvidiaProfileInspector.exe'), (Join-Path $env:ProgramFiles 'NVIDIA Profile "
            "Inspector\\nvidiaProfileInspector.exe'), (Join-Path $env:ProgramFiles 'NVIDIA "
            "Corporation\\NVIDIA Profile Inspector\\nvidiaProfileInspector.exe'))\n"
            "  foreach ($place in $places) { if (Test-Path -LiteralPath $place -PathType Leaf) { $npi = "
            "$place; break } }\n"
            "  if ($npi) {\n"
            "    try {\n"
            "      $p = Start-Process -FilePath $npi -ArgumentList ('-import \"' + $nip + '\"') -WindowStyle "
            "Hidden -Wait -PassThru -ErrorAction Stop\n"
            "      if ($p -and $p.ExitCode -eq 0) { $profileState = 'IMPORTED' } else { $profileState = "
            "'FAILED' }\n"
            "    } catch { $profileState = 'FAILED' }\n"
            "  }\n"
            "}\n") %
        kRemoveValueFunction;
    for (const RegValue& value : nvidiaCleanup(false)) script += removeValueLine(value.key, value.name);
    // The run's record: how the import went, each value not confirmed gone (above), then its end.
    script += QStringLiteral("'PROFILE:' + $profileState\n'OK'");
    return script;
}

QString _nvidiaRestoreScript(const QString& backupFolder, const QList<RegImport>& imports) {
    QString script =
        QStringLiteral("$ErrorActionPreference = 'Continue'\n$backup = ") % _psQuoted(backupFolder) %
        QStringLiteral("\n") % kCopyPlainTreeFunction %
        QStringLiteral(
            "$drs = Join-Path $backup 'drs'\n"
            "if (Test-Path -LiteralPath $drs -PathType Container) {\n"
            "  Copy-PlainTree $drs ") %
        kDrsFolder %
        QStringLiteral(
            "\n"
            "  if ($copied.Failures -eq 0) { 'DRS:OK' } else { 'DRS:FAILED:' + $copied.Failures }\n"
            "} else { 'DRS:NONE' }\n");
    QString importLines;
    for (const RegImport& import : imports) importLines += importBlock(import);
    if (!importLines.isEmpty()) script += _adminOnlyFolderScript(importLines);
    // After the imports: these values stay absent even when the backup held them.
    script += kRemoveValueFunction;
    for (const RegValue& value : nvidiaCleanup(true)) script += removeValueLine(value.key, value.name);
    script += QStringLiteral("'OK'");
    return script;
}

QString _amdApplyScript(const QString& backupFolder, AmdOptimizationPreset preset) {
    const bool esport = preset == AmdOptimizationPreset::esport;
    QString script = QStringLiteral("$ErrorActionPreference = 'Continue'\n$bp = ") % _psQuoted(backupFolder) %
                     QStringLiteral("\n");
    for (const KeyExport& keyExport : amdExports()) script += exportLine(keyExport);
    script += recordLine(esport ? QStringLiteral("Esport") : QStringLiteral("Performance"));
    // A value reg.exe refused leaves the preset half applied: the run names each one, and goes on.
    for (const AmdValue& value : amdValues()) {
        script += QStringLiteral("& reg.exe add ") % _psQuoted(value.key) % QStringLiteral(" /v ") %
                  _psQuoted(value.name) % QStringLiteral(" /t REG_DWORD /d ") %
                  QString::number(esport ? value.esport : value.performance) %
                  QStringLiteral(" /f 2>&1 | Out-Null\nif ($LASTEXITCODE -ne 0) { ") %
                  _psQuoted(QStringLiteral("REFUSED:") + value.name) % QStringLiteral(" }\n");
    }
    script += QStringLiteral("'OK'");
    return script;
}

QString _amdRestoreScript(const QList<RegImport>& imports, const QStringList& clearKeys) {
    // Per key: the preset's values go first, so those that did not exist before the apply stay gone; the
    // import then brings back those that did.
    QString steps;
    for (const KeyExport& keyExport : amdExports()) {
        QString deletes;
        if (clearKeys.contains(keyExport.key)) {
            for (const AmdValue& value : amdValues()) {
                if (value.key == keyExport.key) deletes += removeValueLine(value.key, value.name);
            }
        }
        const auto import = std::find_if(imports.begin(), imports.end(), [&](const RegImport& i) {
            return i.fileName == keyExport.fileName;
        });
        steps += import != imports.end() ? importBlock(*import, deletes) : deletes;
    }
    return QStringLiteral("$ErrorActionPreference = 'Continue'\n") % kRemoveValueFunction %
           (imports.isEmpty() ? steps : _adminOnlyFolderScript(steps)) % QStringLiteral("'OK'");
}

// --- Operations ---

QCoro::Task<NvidiaOptimizationResult> applyNvidiaOptimization(NvidiaOptimizationPreset preset) {
    if (!platform::windowsFacilitiesAvailable())
        co_return NvidiaOptimizationResult{false, kGpuUnavailableMessage, std::nullopt};
    const NvidiaGpuSupportInfo support = co_await getNvidiaGpuSupport();
    if (!support.hasNvidia) co_return NvidiaOptimizationResult{false, support.statusLabel(), std::nullopt};

    const QString folder = startBackupFolder(_nvidiaBackupRoot());
    const QString label = nvidiaLabel(preset);
    ProfileFolder profileFolder;  // removed with everything in it when this call ends
    const QString profilePath = prepareProfile(preset, profileFolder);
    const QString script =
        _nvidiaApplyScript(folder, preset, profilePath, QCoreApplication::applicationDirPath());

    const PsResult run = co_await runPowerShell(script, _elevatedOptions());
    if (run.status == PsStatus::NotStarted) {
        keptBackup(folder);
        throw ProcessStartError(kPowerShellProgram, run.error);
    }

    const RunRecord record = readRun(run);
    QString profile;
    for (const char* state : {"IMPORTED", "FAILED", "NOTOOL", "NOFILE"}) {
        if (record.has(QStringLiteral("PROFILE:") + QLatin1String(state))) profile = QLatin1String(state);
    }
    if (!record.complete || profile.isEmpty()) {
        qDebug().noquote() << kPresetsTag
                           << "NVIDIA apply not confirmed:" << (run.ok() ? run.output : run.error);
        if (backupFailed(run))
            co_return NvidiaOptimizationResult{false, kBackupFailedMessage, keptBackup(folder)};
        const std::optional<QString> kept = keptBackup(folder);
        co_return NvidiaOptimizationResult{false, unconfirmedRunMessage(run, false, !kept), kept};
    }

    const QStringList cleanup = namesOf(nvidiaCleanup(false));
    const QStringList kept = refusedValues(record, cleanup);
    const bool imported = profile == QLatin1String("IMPORTED");
    QStringList failed;
    if (!kept.isEmpty())
        failed << QStringLiteral("suppression refusée pour ") + kept.join(QStringLiteral(", "));
    if (profile == QLatin1String("FAILED")) failed << QStringLiteral("import du profil pilote échoué");
    // Without the tool or the profile files the import was never tried: said, but no failure of the run.
    QString notImported;
    if (profile == QLatin1String("NOTOOL") || profile == QLatin1String("NOFILE")) {
        notImported = QStringLiteral("profil pilote non importé : ") +
                      (profile == QLatin1String("NOTOOL") ? QStringLiteral("outil absent")
                                                          : QStringLiteral("fichiers de profil absents"));
    }

    if (failed.isEmpty() && imported) {
        confirmApplied(folder);
        co_return NvidiaOptimizationResult{
            true,
            QStringLiteral("PROFIL '") + label +
                QStringLiteral("' Appliqué (profil pilote importé, effet non vérifié)"),
            folder, true};
    }
    if (failed.isEmpty()) {
        // Only registry values changed: the backup says so, so that the preset is never shown as the
        // driver's current one.
        noteUnconfirmed(folder, {notImported});
        co_return NvidiaOptimizationResult{
            true, QStringLiteral("Réglages registre appliqués ; ") + notImported, folder, false};
    }
    if (!notImported.isEmpty()) failed << notImported;
    noteUnconfirmed(folder, failed);
    const bool someConfirmed = kept.size() < cleanup.size() || imported;
    qDebug().noquote() << kPresetsTag << "NVIDIA apply not whole:" << failed.join(QStringLiteral(" ; "));
    co_return NvidiaOptimizationResult{false, unconfirmedApplyMessage(label, someConfirmed, failed), folder,
                                       imported, someConfirmed};
}

QCoro::Task<AmdOptimizationResult> applyAmdOptimization(AmdOptimizationPreset preset) {
    if (!platform::windowsFacilitiesAvailable())
        co_return AmdOptimizationResult{false, kGpuUnavailableMessage, std::nullopt};
    const QString folder = startBackupFolder(_amdBackupRoot());
    const QString label = preset == AmdOptimizationPreset::esport ? QStringLiteral("Vantrel Esport")
                                                                  : QStringLiteral("Vantrel Performance");
    const PsResult run = co_await runPowerShell(_amdApplyScript(folder, preset), _elevatedOptions());
    if (run.status == PsStatus::NotStarted)
        co_return AmdOptimizationResult{
            false, QStringLiteral("Erreur inattendue : ") + startFailureText(kPowerShellProgram, run.error),
            keptBackup(folder)};
    const RunRecord record = readRun(run);
    if (!record.complete) {
        qDebug().noquote() << kPresetsTag
                           << "AMD apply not confirmed:" << (run.ok() ? run.output : run.error);
        if (backupFailed(run))
            co_return AmdOptimizationResult{false, kBackupFailedMessage, keptBackup(folder)};
        const std::optional<QString> kept = keptBackup(folder);
        co_return AmdOptimizationResult{false, unconfirmedRunMessage(run, false, !kept), kept};
    }
    QStringList names;
    for (const AmdValue& value : amdValues()) names << value.name;
    const QStringList refused = refusedValues(record, names);
    if (refused.isEmpty()) {
        confirmApplied(folder);
        co_return AmdOptimizationResult{
            true,
            QStringLiteral("PROFIL '") + label +
                QStringLiteral("' appliqué — redémarrage requis pour activer HAGS."),
            folder};
    }
    const QStringList failed{QStringLiteral("écriture refusée pour ") + refused.join(QStringLiteral(", "))};
    noteUnconfirmed(folder, failed);
    const bool someConfirmed = refused.size() < names.size();
    qDebug().noquote() << kPresetsTag << "AMD apply not whole:" << failed.first();
    co_return AmdOptimizationResult{false, unconfirmedApplyMessage(label, someConfirmed, failed), folder,
                                    someConfirmed};
}

QCoro::Task<NvidiaOptimizationResult> restoreLatestNvidiaOptimizationBackup() {
    if (!platform::windowsFacilitiesAvailable())
        co_return NvidiaOptimizationResult{false, kGpuUnavailableMessage, std::nullopt};
    const std::optional<QString> folder = _newestBackupFolder(rootPath(kNvidiaRootName));
    if (!folder)
        co_return NvidiaOptimizationResult{false, QStringLiteral("Aucun backup NVIDIA Vantrel trouvé."),
                                           std::nullopt};
    const CheckedExports checked = checkExports(*folder, nvidiaExports());
    const PsResult run =
        co_await runPowerShell(_nvidiaRestoreScript(*folder, checked.imports), _elevatedOptions());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    const RunRecord record = readRun(run);
    if (!record.complete)
        co_return NvidiaOptimizationResult{false, unconfirmedRunMessage(run, true, restoreRanNoStep(run)),
                                           folder};
    RestoreGaps gaps = restoreGaps(record, checked, namesOf(nvidiaCleanup(true)));
    // The message names what was put back: the driver's profile files only when every one was copied.
    const QString restart = QStringLiteral(" Redémarrage conseillé pour recharger le driver.");
    const QString drs = drsRestoreOutcome(record);
    if (gaps.failed.isEmpty()) {
        if (drs == QLatin1String("OK"))
            co_return NvidiaOptimizationResult{
                true, QStringLiteral("Backup NVIDIA restauré (DRS + registre).") + restart, folder};
        if (drs == QLatin1String("NONE"))
            co_return NvidiaOptimizationResult{
                true,
                QStringLiteral(
                    "Backup NVIDIA restauré (registre ; la sauvegarde ne contient pas de profils DRS).") +
                    restart,
                folder};
        co_return NvidiaOptimizationResult{
            false,
            QStringLiteral("Restauration incomplète : registre restauré, profils DRS du pilote non copiés.") +
                restart,
            folder, false, true};
    }
    if (drs != QLatin1String("NONE")) ++gaps.tried;
    if (drs == QLatin1String("FAILED")) {
        gaps.failed << QStringLiteral("profils DRS du pilote non copiés");
        ++gaps.missed;
    }
    co_return NvidiaOptimizationResult{false, restoreGapsMessage(gaps), folder, false,
                                       gaps.missed < gaps.tried};
}

QCoro::Task<AmdOptimizationResult> restoreLatestAmdOptimizationBackup() {
    if (!platform::windowsFacilitiesAvailable())
        co_return AmdOptimizationResult{false, kGpuUnavailableMessage, std::nullopt};
    const std::optional<QString> folder = _newestBackupFolder(rootPath(kAmdRootName));
    if (!folder)
        co_return AmdOptimizationResult{false, QStringLiteral("Aucun backup AMD Vantrel trouvé."),
                                        std::nullopt};
    const CheckedExports checked = checkExports(*folder, amdExports());
    QStringList clearKeys;
    QStringList cleared;
    QHash<QString, int> clearedWith;
    for (const KeyExport& keyExport : amdExports()) {
        if (checked.refused.contains(keyExport.fileName)) continue;
        clearKeys << keyExport.key;
        for (const AmdValue& value : amdValues()) {
            if (value.key != keyExport.key) continue;
            cleared << value.name;
            ++clearedWith[keyExport.fileName];
        }
    }
    const PsResult run =
        co_await runPowerShell(_amdRestoreScript(checked.imports, clearKeys), _elevatedOptions());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    const RunRecord record = readRun(run);
    if (!record.complete)
        co_return AmdOptimizationResult{false, unconfirmedRunMessage(run, true, restoreRanNoStep(run)),
                                        folder};
    const RestoreGaps gaps = restoreGaps(record, checked, cleared, clearedWith);
    if (!gaps.failed.isEmpty())
        co_return AmdOptimizationResult{false, restoreGapsMessage(gaps), folder, gaps.missed < gaps.tried};
    co_return AmdOptimizationResult{
        true, QStringLiteral("Backup AMD restauré. Redémarrage conseillé pour recharger le driver."), folder};
}

}  // namespace vantrel::BoostService
