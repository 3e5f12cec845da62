// System backups and Windows restore points: a backup's readings and exports with its restore point, a
// backup's restore (registry imports, services, power plan), and the restore point asked for alone.
#include "app/models/boost_backup_entry.h"
#include "app/platform/box_store.h"
#include "app/screens/boost/tabs/safety/safety_module.h"
#include "app/services/boost/restore_point.h"
#include "app/services/boost_backup_service.h"
#include "tests/app/ps_sweep/sweep.h"
#include "tests/support/reg_export.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace vantrel::testing::sweep {
namespace backup_rows {

namespace BS = BoostService;

const QString kScheme = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
const QString kSchemeLine = QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kScheme +
                            QStringLiteral("  (Utilisation normale)");
const QString kGameBar = QStringLiteral("HKCU\\Software\\Microsoft\\GameBar");
const QString kPriority = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl");
// The folder of the restore rows' backup, as createBackup would have named it.
const QString kBackupId = QStringLiteral("1765900000000");

// Windows lists the newest restore point after Checkpoint-Computer made one: the list before it has
// point 41 only, the list after it 42 as well.
void restorePoints(RealPowerShell& ps) {
    ToolRule after;
    after.command = QStringLiteral("Get-ComputerRestorePoint");
    after.json = QStringLiteral(R"([{"SequenceNumber":41},{"SequenceNumber":42}])");
    ps.on(after);
    ToolRule before;
    before.command = QStringLiteral("Get-ComputerRestorePoint");
    before.json = QStringLiteral(R"([{"SequenceNumber":41}])");
    before.times = 1;
    ps.on(before);
}

// The backups box in the test's own tree, and no backup of an earlier row's world in memory.
void backupStore(RealPowerShell& ps) {
    BoostBackupService::reset();
    BoxStore::setHome(ps.home().documents() + QStringLiteral("/Vantrel"));
}

// A Windows whose every part a backup saves can be read: the thirteen keys with a value each, the
// services, the active plan, the tweak values and a restore point.
void readableWindows(RealPowerShell& ps) {
    backupStore(ps);
    // A backup's folder is named for the millisecond it began.
    ps.varies(QStringLiteral("Backups/[0-9]{13,}"));
    for (const QString& key : BoostBackupService::registryKeys())
        ps.setValue(key, QStringLiteral("VantrelTest"), 1);
    ps.setValue(kGameBar, QStringLiteral("AutoGameModeEnabled"), 1);
    ps.setValue(kPriority, QStringLiteral("Win32PrioritySeparation"), 38);
    ToolRule services;
    services.command = QStringLiteral("Get-CimInstance");
    services.match = QStringLiteral("Win32_Service");
    services.json = QStringLiteral(
        R"([{"Name":"SysMain","State":"Running","StartMode":"Auto","DelayedAutoStart":false},)"
        R"({"Name":"Spooler","State":"Stopped","StartMode":"Manual","DelayedAutoStart":false}])");
    ps.on(services);
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme$"), {kSchemeLine});
    restorePoints(ps);
}

// What the backups tab tells the user once the backup is made.
Outcome backupMade(RealPowerShell&) {
    try {
        const std::optional<BoostBackupEntry> entry =
            await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
        BoostBackupService::reset();
        if (!entry) return Outcome::failed("Échec de la sauvegarde.");
        const QStringList gaps = boosttabs::backupGaps(*entry);
        const std::string said = text(boosttabs::backupCreatedText(*entry));
        if (entry->holdsNothing()) return Outcome::failed(said);
        if (!gaps.isEmpty() || !entry->hasRestorePoint) return Outcome::partial(said);
        return Outcome::done(said);
    } catch (const std::exception& e) {
        BoostBackupService::reset();
        return Outcome::failed(e.what());
    }
}

QString backupFolder(const RealPowerShell& ps) {
    return ps.home().localAppData() + QStringLiteral("/Vantrel/Backups/") + kBackupId;
}

// A backup made earlier on this Windows: two registry exports, two services and the power plan.
void savedBackup(RealPowerShell& ps) {
    const QString folder = backupFolder(ps);
    QDir().mkpath(folder);
    auto write = [&folder](const QString& name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    };
    write(QStringLiteral("reg_3.reg"),
          keyExport(kGameBar, QStringLiteral("\"AutoGameModeEnabled\"=dword:00000001")));
    write(QStringLiteral("reg_9.reg"),
          keyExport(kPriority, QStringLiteral("\"Win32PrioritySeparation\"=dword:00000026")));
    // The whole list, as the backup's reading writes it: the services not named are not on this Windows.
    QStringList services;
    for (const QString& name : BoostBackupService::serviceNames()) {
        services << (name == QLatin1String("SysMain")
                         ? QStringLiteral(R"({"Name":"SysMain","Status":"Running","StartType":"Auto"})")
                     : name == QLatin1String("Spooler")
                         ? QStringLiteral(R"({"Name":"Spooler","Status":"Stopped","StartType":"Manual"})")
                         : QStringLiteral(R"({"Name":"%1","Status":"NotFound","StartType":""})").arg(name));
    }
    write(QStringLiteral("services.json"),
          (QLatin1Char('[') + services.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8());
    write(QStringLiteral("power.txt"), kSchemeLine.toUtf8());
    // The values the boost changed since, which the restore puts back.
    ps.setValue(kGameBar, QStringLiteral("AutoGameModeEnabled"), 0);
    ps.setValue(kPriority, QStringLiteral("Win32PrioritySeparation"), 2);
}

BoostBackupEntry savedEntry(const RealPowerShell& ps) {
    BoostBackupEntry entry;
    entry.id = kBackupId;
    entry.label = QStringLiteral("Sauvegarde manuelle");
    entry.folderPath = QDir::toNativeSeparators(backupFolder(ps));
    for (const QString& name : {QStringLiteral("reg_3.reg"), QStringLiteral("reg_9.reg")}) {
        QFile file(backupFolder(ps) + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        entry.registryDigests.insert(
            name, QString::fromLatin1(
                      QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    }
    entry.servicesSaved = true;
    entry.powerPlanSaved = true;
    entry.tweaksSaved = true;
    return entry;
}

// The summary the backups tab shows: each part's line, an error line for each part not put back.
Outcome restoreSummary(RealPowerShell& ps) {
    try {
        const QString summary = await(BoostBackupService::restoreBackup(savedEntry(ps)));
        const QStringList lines = summary.split(QStringLiteral(" • "));
        qsizetype errors = 0;
        for (const QString& line : lines) errors += line.startsWith(QLatin1String("Erreur")) ? 1 : 0;
        if (errors == 0 && lines.size() == 3) return Outcome::done(text(summary));
        return errors < lines.size() ? Outcome::partial(text(summary)) : Outcome::failed(text(summary));
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

// The counts the permanent Game Boost reads to tell a restore that happened from one that did not.
Outcome restoreReport(RealPowerShell& ps) {
    try {
        const BoostBackupService::RestoreReport r =
            await(BoostBackupService::restoreBackupReport(savedEntry(ps)));
        if (r.failed == 0 && r.confirmed == 3) return Outcome::done(text(r.summary));
        return r.confirmed > 0 ? Outcome::partial(text(r.summary)) : Outcome::failed(text(r.summary));
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

Outcome restorePointRequested(RealPowerShell&) {
    try {
        const BS::RestorePointOutcome r =
            await(BS::requestRestorePoint(QStringLiteral("Point de restauration Vantrel")));
        return r.created ? Outcome::done() : Outcome::failed(text(r.why));
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Backups, Sweep,
    ::testing::Values(Row{"BackupCreated", "createBackup", readableWindows, backupMade},
                      Row{"BackupRestored", "restoreBackup", savedBackup, restoreSummary},
                      Row{"BackupRestoreCounted", "restoreBackupReport", savedBackup, restoreReport},
                      Row{"RestorePointRequested", "requestRestorePoint", restorePoints,
                          restorePointRequested},
                      Row{"RestorePointCreated", "createRestorePoint", restorePoints, writeBool([] {
                              return BS::createRestorePoint(QStringLiteral("Point de restauration Vantrel"));
                          })}),
    rowName);

}  // namespace backup_rows
}  // namespace vantrel::testing::sweep
