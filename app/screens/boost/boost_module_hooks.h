#pragma once

#include "app/screens/boost/boost_state_store.h"
#include "app/screens/boost/boost_tab_hooks.h"
#include "app/screens/boost/boost_tab_ids.h"
#include "app/screens/boost/boost_tab_module.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace vantrel {

// The hooks the engine gives a boost screen: it makes the screen's tab modules when the screen
// attaches and hands every call of the shell to the module that serves the call's tab (BoostTabHooks
// names it). A call for a tab that no module serves goes to `unowned`, by default the plain
// BoostTabHooks: nothing to start, data missing, loads that end at once, the shell's placeholder.
//
// Owns the modules (children of the screen) and the screen's shared state; both go with the screen,
// the modules first and newest first.
class BoostModuleHooks final : public BoostTabHooks {
public:
    explicit BoostModuleHooks(QList<BoostModuleFactory> modules,
                              std::unique_ptr<BoostTabHooks> unowned = nullptr);
    ~BoostModuleHooks() override;

    // Makes the modules in list order. A tab that an earlier module already serves, tab 2 and ids
    // outside the table stay with the earlier owner (or nobody); each refusal is logged.
    void attach(BoostScreen& screen) override;

    // The module that serves a tab, or nullptr.
    BoostTabModule* owner(int tabId) const;
    BoostStateStore& shared() { return _shared; }

    QWidget* buildTabView(int tabId, QWidget* parent) override;
    bool calibrationWizardActive() const override;
    QWidget* _buildCalibWizardOverlay(QWidget* parent) override;

    QCoro::Task<bool> _confirmNetworkTabAccess(QWidget* screen) override;
    void _startTemperaturesAutoRefresh() override;
    void _stopTemperaturesAutoRefresh() override;
    void _startAutoControllerScan() override;
    void _stopAutoControllerScan() override;
    bool pollingRateDevicesEmpty() const override;
    bool pollingRateScanRunning() const override;
    QCoro::Task<> _prScan() override;
    void _prEnableWatch() override;
    void _prDisableWatch() override;
    void _prStopMeasure() override;
    void _prStopWatch() override;
    void _chatScrollToBottom() override;

    bool topProcessesEmpty() const override;
    QCoro::Task<> _loadPerformance() override;
    bool networkInfoEmpty() const override;
    QCoro::Task<> _loadNetwork() override;
    bool startupEntriesEmpty() const override;
    QCoro::Task<> _loadStartupEntries() override;
    bool featuresEmpty() const override;
    QCoro::Task<> _loadFeatures() override;
    bool powerPlanNameEmpty() const override;
    QCoro::Task<> _loadOptimisations() override;
    bool driversEmpty() const override;
    QCoro::Task<> _loadDrivers() override;
    bool benchmarkHistoryEmpty() const override;
    QCoro::Task<> _loadBenchmarkHistory() override;
    bool installedAppsEmpty() const override;
    QCoro::Task<> _loadInstalledApps() override;
    bool appUpdatesLoaded() const override;
    QCoro::Task<> _loadAppUpdates() override;
    QCoro::Task<> _loadNvidiaSupport() override;
    bool gpuSupportKnown() const override;
    QCoro::Task<> _loadAmdSupport() override;
    bool leaderboardEmpty() const override;
    QCoro::Task<> _loadSpeedtestLeaderboard() override;

    QCoro::Task<> _captureRirIzeroLaunchDefaults() override;
    QCoro::Task<> _restorePersistentTimerResolution() override;
    QCoro::Task<> _checkHidusbfStatus() override;
    QCoro::Task<> _showGpuInstallSuccessDialog(QString message) override;
    QCoro::Task<> _autoCreateFirstLaunchBackup() override;

    bool _gameBoostRuntimeActive() const override;
    bool _rirIzeroRunning() const override;
    QCoro::Task<> _refreshTimerResolutionPeriodic() override;

    void releaseChatControllers() override;
    void _stopControllerPolling() override;
    void disconnectController() override;
    void cancelControllerTimers() override;
    void releaseControllerNotifiers() override;

private:
    // Who answers a call of this tab: its module, else the unowned hooks.
    BoostTabHooks& route(int tabId) const;

    QList<BoostModuleFactory> _factories;
    std::unique_ptr<BoostTabHooks> _unowned;
    // Declared before the modules, so it outlives them.
    BoostStateStore _shared;
    std::vector<std::unique_ptr<BoostTabModule>> _modules;
    std::array<BoostTabModule*, kTabCount> _owners{};
};

}  // namespace vantrel
