#pragma once

#include "app/models/boost_backup_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vantrel {

// A backup could not be written (folder, file or record); the message is meant for the user.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One service of a backup's "services.json" that the restore puts back.
struct ServiceRestoreStep {
    QString name;
    QString startType;  // the value after "start=" of sc.exe config
    QString status;     // lower-cased "Status" of the file
    bool operator==(const ServiceRestoreStep&) const = default;
};

// What a restore would do with one backup folder, worked out before anything runs.
struct BackupRestorePlan {
    bool folderFound = false;

    struct RegistryFile {
        QString fileName;
        QString path;    // native form
        QString digest;  // the digest recorded at backup time, which the file still has
    };
    QList<RegistryFile> registryFiles;  // to import, in index order
    QStringList registryChanged;        // content differs from what the backup saved: refused
    QStringList registryUnrecorded;     // .reg files this backup did not save: refused
    QStringList registryMissing;        // saved by the backup, gone from the folder

    // A part the record says was saved is put back from its file as the backup wrote it, or refused
    // with the cause (file gone, empty, unreadable, or not what the backup wrote), never skipped.
    bool hasServicesFile = false;  // the backup saved the services: "services.json" is due
    QList<ServiceRestoreStep> services;
    QString servicesError;  // why "services.json" could not be used

    bool hasPowerFile = false;  // the backup saved the power plan: "power.txt" is due
    QString powerSchemeId;      // the active plan's identifier, as the backup read it
    QString powerError;         // why "power.txt" could not be used
};

// Full system backups (registry exports, 16 services, the active power plan, 7 tweak values and a
// restore point), kept in LOCALAPPDATA\Vantrel\Backups\<id> with one record each in the box
// "vantrel_boost_backups". Process-wide; reset by itself when the engine ends.
class BoostBackupService {
public:
    BoostBackupService() = delete;

    struct TweakValue {
        QString path;
        QString name;
    };
    static const QStringList& registryKeys();  // exported as reg_<index>.reg
    static const QStringList& serviceNames();
    static const QList<TweakValue>& tweakValues();

    // Opens the box when it is not open yet; a failure is retried on the next call. Never raises.
    static QCoro::Task<> initialize();
    static bool isAvailable();

    // nullopt when the box is not available. Raises BackupError when the folder, a file or the record
    // cannot be written; the half-made folder is removed then. The record says what was really saved.
    static QCoro::Task<std::optional<BoostBackupEntry>> createBackup(QString label, QString note = {});
    // Newest first; empty without a box.
    static QCoro::Task<QList<BoostBackupEntry>> listBackups();
    // A French summary with one line per part, saying only what Windows confirmed was restored.
    static QCoro::Task<QString> restoreBackup(BoostBackupEntry entry);
    // The same restore and summary, with how many parts (registry, services, power plan) Windows
    // confirmed and how many it was to put back and did not: a caller that undoes a mode with the backup
    // tells a restore that happened from one whose prompts were all declined.
    struct RestoreReport {
        QString summary;
        int confirmed = 0;
        int failed = 0;
    };
    static QCoro::Task<RestoreReport> restoreBackupReport(BoostBackupEntry entry);
    // Removes the folder (only when it is this backup's own folder under the backups root) and the record.
    // Raises BackupError naming what Windows kept or would not show when the folder could not be removed
    // whole; the record then stays, so the backup is still listed.
    static QCoro::Task<> deleteBackup(BoostBackupEntry entry);

    // LOCALAPPDATA\Vantrel\Backups, created when missing.
    static QString _backupsRoot();

    // --- composed scripts and planning (exposed for the tests) ---
    static QString _registryExportScript(const QString& folder);
    static QString _servicesScript();
    static QString _tweaksScript();
    static QString _powerReadScript();
    // The readings' outputs, read whole. The services or tweak values the reading could not give a
    // state for; none when the output is not the whole list its script prints.
    static std::optional<QStringList> _unreadServices(const QString& output);
    static std::optional<QStringList> _unreadTweaks(const QString& output);
    // The active plan's identifier from the one line powercfg prints; none for anything else.
    static std::optional<QString> _activeSchemeOf(const QString& output);
    // The value after "start=" for a recorded start type; nullopt skips the service.
    static std::optional<QString> _scStartType(const QString& startType);
    static BackupRestorePlan _planRestore(const BoostBackupEntry& entry);
    static QString _registryImportScript(const QList<BackupRestorePlan::RegistryFile>& files);
    static QString _servicesRestoreScript(const QList<ServiceRestoreStep>& steps);
    static QString _powerRestoreScript(const QString& schemeId);

    // Closes the box: the engine calls this when it ends.
    static void reset();
};

}  // namespace vantrel
