#pragma once

#include "app/common/iso_time.h"
#include "app/models/gpu_presets.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Driver presets for NVIDIA and AMD graphics cards. Each apply first backs up what the preset changes into
// a folder of its own under LOCALAPPDATA\Vantrel (NvidiaProfileBackups, AmdProfileBackups); a restore
// takes the newest of those folders. Every change to the system is one elevated run, so one apply or one
// restore asks for elevation once.
//
// A backup folder counts only once its elevated run wrote its record "preset.txt", after the exports: a
// folder without one is what a refused prompt left, and holds nothing to restore. Beside the record,
// "unconfirmed.txt" lists what the apply did not confirm (written before the run, removed once every part
// was): a preset is the current one only without it.
//
// Every step of a run is checked (each reg.exe's exit code, a deletion also by reading the value back,
// the copies' failures, the inspector's exit code) and the run prints one record a line, ending with "OK";
// a preset partly refused gives a failure whose message says "partiellement appliqué : " and what failed.
//
// Where Windows' tools are not there (platform::windowsFacilitiesAvailable() false), the detection finds
// no adapter without starting anything, and applies and restores fail at once with kGpuUnavailableMessage.
namespace vantrel::BoostService {

// Never raises: PowerShell that cannot start, or output that names nothing, gives no adapter.
QCoro::Task<NvidiaGpuSupportInfo> getNvidiaGpuSupport();

// The newest backup folder, or none. Reading creates no folder; only an apply makes its root.
QCoro::Task<std::optional<QString>> latestNvidiaOptimizationBackupPath();
QCoro::Task<std::optional<QString>> latestAmdOptimizationBackupPath();

// The preset the newest backup folder records, or none (no folder, a word no preset writes, or an apply
// that did not confirm every part: for NVIDIA also one whose driver profile was not imported). The
// preset of the latest apply: a restore leaves it. Raises std::runtime_error when the record cannot be
// read.
QCoro::Task<std::optional<NvidiaOptimizationPreset>> currentNvidiaPreset();
QCoro::Task<std::optional<AmdOptimizationPreset>> currentAmdPreset();

// Backs up, writes the record, imports the preset's driver profile with NVIDIA Profile Inspector when
// both are there and cleans older registry tweaks. Without the tool or the profile files the result says
// that only the registry was changed, and why; a failed import or a value that could not be deleted makes
// it a failure naming them (partial while something else was confirmed). What the driver makes of an
// imported profile is not read back: the message says "effet non vérifié". Fails without writing anything
// when no NVIDIA card is detected or the adapters could not be read. A failed run removes its backup
// folder while it holds no record and then gives no backupPath. An error of the run reaches the caller
// after the clean-up.
QCoro::Task<NvidiaOptimizationResult> applyNvidiaOptimization(NvidiaOptimizationPreset preset);
// Backs up and writes the preset's registry values, each confirmed by reg.exe's exit code; refused ones
// make a failure naming them. `balanced` writes and records what `performance` does. Errors of the run
// become a failure "Erreur inattendue : …"; one creating the backup folder reaches the caller.
QCoro::Task<AmdOptimizationResult> applyAmdOptimization(AmdOptimizationPreset preset);

// Restore the newest backup: the driver profile database (NVIDIA) and the vendor's registry exports. Only
// the vendor's documented exports are imported, each checked first (checkRegExport); the elevated run
// copies it into a folder only administrators can write and imports the copy when it still has the
// digest of what was checked. A refused or altered export is skipped and the result is a failure naming
// it, as are the preset's values that could not be cleared. Errors of the run reach the caller.
QCoro::Task<NvidiaOptimizationResult> restoreLatestNvidiaOptimizationBackup();
QCoro::Task<AmdOptimizationResult> restoreLatestAmdOptimizationBackup();

// --- Parts, exposed for their tests ---
extern const QString kGpuUnavailableMessage;
extern const QString kGpuDetectionScript;

// The backup roots, created with their parents when missing (an apply asks for them). Raise
// std::runtime_error when they cannot be.
QString _nvidiaBackupRoot();
QString _amdBackupRoot();

// "2025-03-14_09-26-53-123456": the local time, with three more digits when the microseconds are not
// zero. The names sort in time order as text.
QString _backupFolderName(SystemTime time);
// The greatest folder name under the root that holds a "preset.txt" file; links are not followed.
std::optional<QString> _newestBackupFolder(const QString& root);
// The record of a backup folder: UTF-8, blanks and a byte-order mark trimmed. Raises std::runtime_error
// when it cannot be read.
QString _readPresetRecord(const QString& folder);
std::optional<NvidiaOptimizationPreset> _nvidiaPresetFromRecord(const QString& record);
std::optional<AmdOptimizationPreset> _amdPresetFromRecord(const QString& record);

NvidiaGpuSupportInfo _parseGpuSupport(const QString& output);

// A profile asset as NVIDIA Profile Inspector imports it: UTF-16LE after FF FE, else UTF-8 (malformed
// bytes replaced); the first UTF-16 encoding declaration says UTF-8, and the first profile is renamed to
// the driver's global profile "Base Profile".
QString _transcodeNvidiaProfile(const QByteArray& asset);
// The packed assets are read from ":/assets/data"; tests point this at a folder of fixtures of their own.
void overrideNvidiaProfileAssetsForTests(std::optional<QString> folder);

// One registry export a restore imports: its name, its path in the backup folder and the SHA-256
// (hexadecimal) of the bytes that passed the check, which the elevated run's own copy must have.
struct RegImport {
    QString fileName;
    QString path;
    QString sha256;
};

// programFolder: the folder of the running program, whose "tools" sub-folder may hold the inspector.
// profilePath: the prepared profile, empty when there is none.
QString _nvidiaApplyScript(const QString& backupFolder, NvidiaOptimizationPreset preset,
                           const QString& profilePath, const QString& programFolder);
QString _nvidiaRestoreScript(const QString& backupFolder, const QList<RegImport>& imports);
QString _amdApplyScript(const QString& backupFolder, AmdOptimizationPreset preset);
// clearKeys: the keys (reg.exe form) whose preset values are deleted before the imports.
QString _amdRestoreScript(const QList<RegImport>& imports, const QStringList& clearKeys);

}  // namespace vantrel::BoostService
