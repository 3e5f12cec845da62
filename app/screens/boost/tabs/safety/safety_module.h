#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/boost_backup_entry.h"
#include "app/models/detected_conflict.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/boost_backup_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// What the safety tabs use of the services; tests answer in their place.
struct SafetyServices {
    std::function<QCoro::Task<std::optional<BoostBackupEntry>>(QString label, QString note)> createBackup;
    std::function<QCoro::Task<QList<BoostBackupEntry>>()> listBackups;
    // The summary with how many parts Windows confirmed and how many it did not put back.
    std::function<QCoro::Task<BoostBackupService::RestoreReport>(BoostBackupEntry entry)> restoreBackup;
    std::function<QCoro::Task<>(BoostBackupEntry entry)> deleteBackup;
    std::function<QCoro::Task<ConflictScan>()> scan;
    std::function<QCoro::Task<PriorOptimizationVerdict>()> quickCheck;
    static SafetyServices live();
};

// What a backup could not save, one part each, in the user's words: the whole part ("services Windows")
// or the items of it Windows did not give. With restorableOnly, only the parts a restore would put back.
QStringList backupGaps(const BoostBackupEntry& entry, bool restorableOnly = false);
// "Non enregistré : …." for those gaps.
QString notSavedSentence(const QStringList& gaps);
// What the tab says once a backup is made: that it holds nothing (and is not kept), the parts it could
// not save, and whether Windows made its restore point, which the user asked for with it.
QString backupCreatedText(const BoostBackupEntry& entry);
// What a backup that holds nothing (BoostBackupEntry::holdsNothing) tells the user on its tile and when
// a restore is asked: no part a restore would put back was saved; the restore point, when Windows made
// one, is still there in Windows' own System Restore.
QString nothingToRestoreText(const BoostBackupEntry& entry);

// The group "Sécurité & sauvegardes": tab 19, "Analyse" (the read-only conflict analysis with its
// verdict and every finding), and tab 18, "Sauvegardes" (what a backup holds; creating, listing,
// restoring and deleting backups). It also takes the first-launch backup, once per run of the
// application. Its state lives as long as the screen; the views rebuild from it on changed().
class SafetyModule final : public BoostTabModule {
    Q_OBJECT
public:
    SafetyModule(const BoostModuleContext& context, SafetyServices services);

    QList<int> tabIds() const override { return {kBackupsTab, kAnalyseTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;
    // The first-run tutorial takes the first-launch backup.
    QCoro::Task<> firstRun(int tabId) override;
    // The baseline backup, when the boost tutorial shows for the first time and no backup holds
    // anything yet. Errors end in a debug line only.
    QCoro::Task<> _autoCreateFirstLaunchBackup();

    // --- Analysis (tab 19) ---
    // Runs the quick check and the scan together; a second press while one runs does nothing, and a
    // failure keeps the earlier results.
    QCoro::Task<> _runFullSecurityAnalysis();
    bool analysisRunning() const { return _analysisRunning; }
    bool analysisDone() const { return _analysisDone; }
    const std::optional<PriorOptimizationVerdict>& priorVerdict() const { return _priorVerdict; }
    const QList<DetectedConflict>& conflicts() const { return _conflicts; }
    // Why readings of the last full scan could not be made (French); empty when every one ran.
    const QStringList& scanFailures() const { return _scanFailures; }
    // How many readings of the last full scan could not be made.
    int scanFailedReadings() const { return _scanFailedReadings; }

    // --- Backups (tab 18) ---
    QCoro::Task<> _refreshBackups();
    QCoro::Task<> _createBackupNow();
    // Asks first; only a yes restores. A backup that holds nothing is told as such and nothing is asked.
    QCoro::Task<> _restoreBackup(BoostBackupEntry entry);
    // Asks first (saying so when the entry is the permanent Game Boost's way back); only a yes deletes.
    QCoro::Task<> _deleteBackup(BoostBackupEntry entry);
    const QList<BoostBackupEntry>& backups() const { return _backups; }
    bool backupsLoading() const { return _backupsLoads > 0; }
    // The list was read once since the screen opened: before, an empty list is no reading.
    bool backupsRead() const { return _backupsLoaded; }
    bool creatingBackup() const { return _creatingBackup; }
    // The backups tab's view asks for the list the first time it is built; later loads come from the
    // refresh button, a creation, a deletion or the first-launch backup.
    void requestFirstBackupsLoad();

private:
    void snack(const QString& message);
    void failureSnack(const QString& message);
    // Removes a backup that saved nothing; if Windows refuses, it stays listed as empty.
    QCoro::Task<> _dropEmptyBackup(BoostBackupEntry entry);

    SafetyServices _services;

    bool _analysisRunning = false;
    bool _analysisDone = false;
    std::optional<PriorOptimizationVerdict> _priorVerdict;
    QList<DetectedConflict> _conflicts;
    QStringList _scanFailures;
    int _scanFailedReadings = 0;

    QList<BoostBackupEntry> _backups;
    int _backupsLoads = 0;      // loads running
    quint64 _listRequests = 0;  // the newest load's number: an older one that ends later is dropped
    bool _backupsLoaded = false;
    bool _firstLoadRequested = false;
    bool _creatingBackup = false;
};

std::unique_ptr<BoostTabModule> makeSafetyModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
