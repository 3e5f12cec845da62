#pragma once

#include "app/models/boost_backup_entry.h"
#include "app/models/boost_result.h"
#include "app/models/driver_records.h"
#include "app/models/timer_resolution_info.h"
#include "app/models/tool_run.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/timer_resolution.h"
#include "app/services/boost/upkeep.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vantrel::boosttabs {

// A step whose work did not happen: its French text becomes the run's error line.
class RirIzeroStepError : public std::runtime_error {
public:
    explicit RirIzeroStepError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A step that ran but whose work Windows did not confirm: a neutral line, never a success one, and not
// counted among the confirmed steps.
class RirIzeroStepUnverified : public RirIzeroStepError {
public:
    using RirIzeroStepError::RirIzeroStepError;
};

// A step that changed part of what it set out to change (a plan activated with some of its values
// refused): an error line naming what failed, never a ✓, but the way back stays offered.
class RirIzeroStepPartial : public RirIzeroStepError {
public:
    using RirIzeroStepError::RirIzeroStepError;
};

// What a backup restore put back, part by part (registry, services, power plan).
struct RirIzeroRestoreReport {
    QString summary;    // the restore's own French text
    int confirmed = 0;  // parts Windows confirmed
    int failed = 0;     // parts that were to be put back and were not
};

// Every Windows operation the one-click routine and the Game Boost modes call, as one table, so a test
// plays Windows in their place. live() points each entry at the real operation; an entry left empty is
// an operation this build does not have: its step ends as "Module indisponible dans cette version."
// (and a read it needs fails the same way). Errors are those of the operations themselves.
struct RirIzeroServices {
    template <typename T>
    using Op = std::function<QCoro::Task<T>()>;

    Op<bool> isRunningAsAdmin;

    // Power plans.
    Op<QString> getCurrentPowerPlan;
    Op<QString> getCurrentPowerPlanGuid;
    Op<BoostService::VantrelPlanResult> setVantrelPerformancePlan;
    std::function<QCoro::Task<bool>(QString)> setPowerPlanByGuid;
    Op<void> setBalancedPlan;

    // Windows settings: reads, then writes. The bool writes are elevated ones: false when Windows did
    // not confirm them (a declined prompt). Any write raises BoostService::SettingWriteError when
    // Windows refused part of it.
    Op<bool> areWindowsTipsDisabled;
    std::function<QCoro::Task<>(bool)> setWindowsTipsEnabled;
    Op<bool> isGameModeEnabled;
    std::function<QCoro::Task<>(bool)> setGameMode;
    Op<bool> areBackgroundAppsEnabled;
    std::function<QCoro::Task<>(bool)> setBackgroundApps;
    Op<bool> isNetworkThrottlingDisabled;
    std::function<QCoro::Task<bool>(bool)> setNetworkThrottling;
    Op<int> getVisualEffectsSetting;
    Op<void> setVisualEffectsPerformance;
    std::function<QCoro::Task<>(int)> setVisualEffectsByValue;
    Op<bool> isTransparencyEnabled;
    std::function<QCoro::Task<>(bool)> setTransparency;
    Op<bool> isAnimationEnabled;
    std::function<QCoro::Task<>(bool)> setAnimation;
    Op<bool> isGameDvrEnabled;
    std::function<QCoro::Task<>(bool)> setGameDvr;
    Op<bool> isMsiModeEnabled;
    std::function<QCoro::Task<bool>(bool)> setMsiMode;
    Op<bool> isCoreParkingEnabled;
    std::function<QCoro::Task<bool>(bool)> setCoreParking;
    Op<bool> isDiagTrackEnabled;
    std::function<QCoro::Task<bool>(bool)> setDiagTrack;

    // The system timer.
    // A reading with both bounds, or why there is none in the words of Windows or PowerShell.
    Op<BoostService::TimerAttempt> readTimerResolution;
    // The period held by the companion (or the one-shot request without it): the reading after it, or
    // why there is none (the companion's start error, its exit code, its own words).
    std::function<QCoro::Task<BoostService::TimerAttempt>(int)> requestTimerResolutionPersistent;
    Op<TimerResolutionInfo> stopTimerResolutionPersistent;
    std::function<QCoro::Task<std::optional<TimerResolutionInfo>>(int)> setTimerResolutionRaw;
    std::function<QCoro::Task<std::optional<TimerResolutionInfo>>(int)> resetTimerResolutionRaw;
    std::function<QCoro::Task<>(std::optional<int>, bool)> saveTimerResolutionPref;
    // The saved preference's period and whether it is permanent; none when nothing is saved.
    Op<std::optional<std::pair<int, bool>>> loadTimerPref;
    // The companion program holds the period now.
    std::function<bool()> isTimerBoostActive;
    // The companion program is installed beside Vantrel (timer_boost\VantrelTimerBoost.exe).
    std::function<bool()> timerCompanionInstalled;
    // True once the logon task that applies a permanent choice again after a restart reads back.
    Op<bool> enableStartAtLogon;

    // Upkeep.
    Op<BoostService::UpkeepActions> applyPrivacyMaintenance;
    Op<BoostResult> cleanMaintenanceJunk;
    Op<int> repairBrokenShortcuts;
    Op<BoostResult> clearUpdateCache;
    Op<ToolRun> updateDefenderSignatures;
    Op<bool> isWindowsFirewallEnabled;
    Op<bool> setWindowsFirewallEnabled;
    // The driver review rows; the caller bounds the wait.
    Op<BoostService::DriverAnalysis> checkAllDriverUpdates;
    Op<BoostService::UpkeepActions> applySecurityHardening;
    Op<ToolRun> runSystemFileRepair;
    Op<ToolRun> runDiskCheck;
    Op<int> optimizeAllDrives;
    Op<BoostResult> emptyRecycleBin;
    Op<BoostResult> clearBrowserCaches;
    Op<BoostResult> clearThumbnailCache;
    Op<void> flushDns;
    Op<ToolRun> runDefenderQuickScan;
    Op<void> clearIconCache;

    // Full system backups.
    std::function<QCoro::Task<std::optional<BoostBackupEntry>>(QString, QString)> createBackup;
    Op<QList<BoostBackupEntry>> listBackups;
    std::function<QCoro::Task<RirIzeroRestoreReport>(BoostBackupEntry)> restoreBackup;

    static RirIzeroServices live();
};

// The error line of an operation this build does not have.
extern const QString kModuleUnavailable;
// The error line of an elevated action Windows did not confirm.
extern const QString kActionDeclined;

}  // namespace vantrel::boosttabs
