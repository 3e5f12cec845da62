#pragma once

#include "app/common/iso_time.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vantrel {

// One system backup: a folder under LOCALAPPDATA\Vantrel\Backups and its record in the backups box.
struct BoostBackupEntry {
    QString id;  // epoch milliseconds at the start; also the folder's name and the box key
    QString label;
    SystemTime createdAt{};
    QString folderPath;
    bool hasRestorePoint = false;  // Windows confirmed a new restore point
    QString note;

    // What the backup really holds, so nothing that failed is ever presented as saved. A registry
    // export is listed with the SHA-256 of its file at backup time: the restore imports it with
    // administrator rights, so a file changed afterwards must be refused.
    QMap<QString, QString> registryDigests;  // file name ("reg_3.reg") -> lower-case hex SHA-256
    bool servicesSaved = false;
    bool powerPlanSaved = false;
    bool tweaksSaved = false;
    // Parts of a reading Windows did not give, by name: a key reg.exe could not export, a service whose
    // start type it did not report, a tweak value it refused to read. The backup holds no state for them and
    // a restore leaves them be.
    QStringList registryUnread;  // export file names ("reg_3.reg") of keys that exist and were not exported
    QStringList servicesUnread;
    QStringList tweaksUnread;
    // Why a backup that holds nothing read nothing, in the words of PowerShell or Windows (PowerShell
    // could not start, ran nothing, was refused): the first failed reading's cause. Set by the run that
    // made the backup, never stored.
    QString unreadReason;

    // True when the backup can put nothing back: no registry export, neither the services nor the power
    // plan saved (a failed PowerShell run still leaves a record). The tweak values are kept for the
    // record only and the restore point lives in Windows, so neither counts.
    bool holdsNothing() const { return registryDigests.isEmpty() && !servicesSaved && !powerPlanSaved; }

    QVariantMap toMap() const;
    // nullopt when "id" is not text. Missing texts read as empty, a missing or unreadable "createdAt"
    // as now, missing flags as false, missing lists as empty.
    static std::optional<BoostBackupEntry> fromMap(const QVariantMap& map);

    bool operator==(const BoostBackupEntry& other) const = default;
};

}  // namespace vantrel
