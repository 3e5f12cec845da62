/*
 * Fills the one-click routine's table of operations with the ones that really act on Windows. Most
 * entries point straight at a free function; a small adapter stands between where the operation is
 * a method of the timer engine, wants an extra argument or returns another type than the table
 * declares. Filling the table starts no operation: work begins when a caller invokes an entry and
 * awaits its task. The steps of a run therefore depend on the table alone, and a table filled
 * differently changes what they do without touching them.
 */
#include "app/screens/boost/tabs/ririzero/ririzero_services.h"

#include "app/services/boost/cleaners.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/full_clean.h"
#include "app/services/boost/network_repair.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/timer_engine.h"
#include "app/services/boost/tweaks.h"
#include "app/services/boost/upkeep.h"
#include "app/services/boost_backup_service.h"

#include <utility>

namespace vantrel::boosttabs {

// These two have external linkage only because the included header declares them extern; a const
// at namespace scope is otherwise private to its source file, and users elsewhere would fail to
// link.
const QString kModuleUnavailable = QStringLiteral("Module indisponible dans cette version.");
const QString kActionDeclined =
    QStringLiteral("Action non appliquée : autorisation administrateur refusée ou erreur.");

namespace {

// Bridges a scan that takes a progress callback to a table entry that is called without arguments.
QCoro::Task<BoostService::DriverAnalysis> liveDriverUpdates() {
    // The routine only counts the rows; the scan's progress has nowhere to go.
    co_return co_await BoostService::checkAllDriverUpdates([](const QString&, double) {});
}

// Repacks the engine's preference as the pair the table declares, period first: a saved permanent
// period of 5000 units of 100 ns (0.5 ms) becomes (5000, true).
QCoro::Task<std::optional<std::pair<int, bool>>> liveTimerPref() {
    const std::optional<BoostService::TimerPref> pref = co_await TimerEngine::live().loadTimerPref();
    // Nothing saved stays an empty optional, so the caller can tell it from a saved period that is
    // not permanent.
    if (!pref) co_return std::nullopt;
    co_return std::make_pair(pref->resolution100ns, pref->permanent);
}

// This adapter and the other one-line ones hold no co_await, so they are ordinary functions
// handing on the task they receive. Adding a co_await to one makes it a coroutine, and its return
// must then become co_return.
QCoro::Task<BoostService::TimerAttempt> liveTimerPersistent(int resolution) {
    return TimerEngine::live().requestTimerResolutionPersistent(resolution);
}

QCoro::Task<TimerResolutionInfo> liveTimerStop() {
    return TimerEngine::live().stopTimerResolutionPersistent();
}

QCoro::Task<BoostService::TimerAttempt> liveTimerRead() {
    return TimerEngine::live().readTimerResolution();
}

QCoro::Task<> liveTimerSave(std::optional<int> resolution, bool permanent) {
    return TimerEngine::live().saveTimerResolutionPref(resolution, permanent);
}

QCoro::Task<bool> liveStartAtLogon() {
    return TimerEngine::live().enableStartAtLogon();
}

// Label and note are both QString, so swapping them would still compile: keep the label first.
QCoro::Task<std::optional<BoostBackupEntry>> liveCreateBackup(QString label, QString note) {
    return BoostBackupService::createBackup(std::move(label), std::move(note));
}

// The entry is taken by value, so the coroutine's frame holds its own copy for as long as the
// restore is awaited.
QCoro::Task<RirIzeroRestoreReport> liveRestoreBackup(BoostBackupEntry entry) {
    const BoostBackupService::RestoreReport report = co_await BoostBackupService::restoreBackupReport(entry);
    // Filled by position: confirmed and failed are both int in the target, so their order here
    // must follow the struct's.
    co_return RirIzeroRestoreReport{report.summary, report.confirmed, report.failed};
}

QCoro::Task<> liveIconCache() {
    return BoostService::clearIconCache();
}

}  // namespace

// Builds a new table at each call. An entry added to the struct must be assigned here too: the
// compiler accepts one left out, and the run then treats that operation as unavailable.
RirIzeroServices RirIzeroServices::live() {
    namespace bs = BoostService;
    RirIzeroServices ops;
    ops.isRunningAsAdmin = &bs::isRunningAsAdmin;

    ops.getCurrentPowerPlan = &bs::getCurrentPowerPlan;
    ops.getCurrentPowerPlanGuid = &bs::getCurrentPowerPlanGuid;
    ops.setVantrelPerformancePlan = &bs::setVantrelPerformancePlan;
    ops.setPowerPlanByGuid = &bs::setPowerPlanByGuid;
    ops.setBalancedPlan = &bs::setBalancedPlan;

    ops.areWindowsTipsDisabled = &bs::areWindowsTipsDisabled;
    ops.setWindowsTipsEnabled = &bs::setWindowsTipsEnabled;
    ops.isGameModeEnabled = &bs::isGameModeEnabled;
    ops.setGameMode = &bs::setGameMode;
    ops.areBackgroundAppsEnabled = &bs::areBackgroundAppsEnabled;
    ops.setBackgroundApps = &bs::setBackgroundApps;
    ops.isNetworkThrottlingDisabled = &bs::isNetworkThrottlingDisabled;
    ops.setNetworkThrottling = &bs::setNetworkThrottling;
    ops.getVisualEffectsSetting = &bs::getVisualEffectsSetting;
    ops.setVisualEffectsPerformance = &bs::setVisualEffectsPerformance;
    ops.setVisualEffectsByValue = &bs::setVisualEffectsByValue;
    ops.isTransparencyEnabled = &bs::isTransparencyEnabled;
    ops.setTransparency = &bs::setTransparency;
    ops.isAnimationEnabled = &bs::isAnimationEnabled;
    ops.setAnimation = &bs::setAnimation;
    ops.isGameDvrEnabled = &bs::isGameDvrEnabled;
    ops.setGameDvr = &bs::setGameDvr;
    ops.isMsiModeEnabled = &bs::isMsiModeEnabled;
    ops.setMsiMode = &bs::setMsiMode;
    ops.isCoreParkingEnabled = &bs::isCoreParkingEnabled;
    ops.setCoreParking = &bs::setCoreParking;
    ops.isDiagTrackEnabled = &bs::isDiagTrackEnabled;
    ops.setDiagTrack = &bs::setDiagTrack;

    ops.readTimerResolution = &liveTimerRead;
    ops.requestTimerResolutionPersistent = &liveTimerPersistent;
    ops.stopTimerResolutionPersistent = &liveTimerStop;
    ops.setTimerResolutionRaw = &bs::setTimerResolutionRaw;
    ops.resetTimerResolutionRaw = &bs::resetTimerResolutionRaw;
    ops.saveTimerResolutionPref = &liveTimerSave;
    ops.loadTimerPref = &liveTimerPref;
    // These two answer at once, without a task to await. The lambdas ask for the engine at each
    // call instead of keeping a reference to it.
    ops.isTimerBoostActive = [] { return TimerEngine::live().isTimerBoostActive(); };
    ops.timerCompanionInstalled = [] { return TimerEngine::live().timerCompanionInstalled(); };
    ops.enableStartAtLogon = &liveStartAtLogon;

    ops.applyPrivacyMaintenance = &bs::applyPrivacyMaintenance;
    ops.cleanMaintenanceJunk = &bs::cleanMaintenanceJunk;
    ops.repairBrokenShortcuts = &bs::repairBrokenShortcuts;
    ops.clearUpdateCache = &bs::clearUpdateCache;
    ops.updateDefenderSignatures = &bs::updateDefenderSignatures;
    ops.isWindowsFirewallEnabled = &bs::isWindowsFirewallEnabled;
    ops.setWindowsFirewallEnabled = &bs::setWindowsFirewallEnabled;
    ops.checkAllDriverUpdates = &liveDriverUpdates;
    ops.applySecurityHardening = &bs::applySecurityHardening;
    ops.runSystemFileRepair = &bs::runSystemFileRepair;
    ops.runDiskCheck = &bs::runDiskCheck;
    ops.optimizeAllDrives = &bs::optimizeAllDrives;
    ops.emptyRecycleBin = &bs::emptyRecycleBin;
    ops.clearBrowserCaches = &bs::clearBrowserCaches;
    ops.clearThumbnailCache = &bs::clearThumbnailCache;
    ops.flushDns = &bs::flushDns;
    ops.runDefenderQuickScan = &bs::runDefenderQuickScan;
    ops.clearIconCache = &liveIconCache;

    ops.createBackup = &liveCreateBackup;
    ops.listBackups = &BoostBackupService::listBackups;
    ops.restoreBackup = &liveRestoreBackup;
    return ops;
}

}  // namespace vantrel::boosttabs
