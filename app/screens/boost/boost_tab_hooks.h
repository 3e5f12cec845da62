#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace vantrel {

class BoostScreen;

// The calls the boost screen's shell makes into its tabs (temperatures, controllers, polling rate,
// performance and network, startup and services, drivers, benchmark, installed programs, updates, GPU
// profiles, speed test, assistant, RirIzero, backups, timer resolution). The shell owns when they run;
// each tab owns what they do.
//
// This base class answers for a tab that nobody serves yet: its loops have nothing to start or stop,
// its data is reported missing and its loads end at once without data. The engine passes a
// BoostModuleHooks, which hands each call to the module serving the tab in brackets (a bracket holds
// for the calls after it up to the next one), so the shell's order never depends on which tabs exist.
class BoostTabHooks {
public:
    virtual ~BoostTabHooks() = default;

    // Called once by the screen's constructor, before any other call; nothing of the screen is built
    // yet.
    virtual void attach(BoostScreen& screen) {}

    // --- Views ---
    // The view of a tab, or nullptr for the shell's placeholder. [the tab given]
    virtual QWidget* buildTabView(int tabId, QWidget* parent);
    // Stick calibration wizards: while one runs, its overlay covers the screen. [kControllerTab]
    virtual bool calibrationWizardActive() const { return false; }
    virtual QWidget* _buildCalibWizardOverlay(QWidget* parent);

    // --- Tab selection ---
    // The network tab's warning; true only when the user accepted it. A network tab that nobody
    // serves offers no repair to warn about, so it is accepted without a question. [kNetworkTab]
    virtual QCoro::Task<bool> _confirmNetworkTabAccess(QWidget* screen);
    virtual void _startTemperaturesAutoRefresh() {}  // [kTemperaturesTab]
    virtual void _stopTemperaturesAutoRefresh() {}
    virtual void _startAutoControllerScan() {}  // [kControllerTab]
    virtual void _stopAutoControllerScan() {}
    virtual bool pollingRateDevicesEmpty() const { return true; }  // [kPollingRateTab]
    virtual bool pollingRateScanRunning() const { return false; }
    virtual QCoro::Task<> _prScan();
    virtual void _prEnableWatch() {}
    virtual void _prDisableWatch() {}
    virtual void _prStopMeasure() {}
    virtual void _prStopWatch() {}
    virtual void _chatScrollToBottom() {}  // [kChatTab]

    // Lazy loads of _selectTab: each condition says the tab's data is still missing.
    virtual bool topProcessesEmpty() const { return true; }  // [kPerformanceTab]
    virtual QCoro::Task<> _loadPerformance();
    virtual bool networkInfoEmpty() const { return true; }  // [kNetworkTab]
    virtual QCoro::Task<> _loadNetwork();
    virtual bool startupEntriesEmpty() const { return true; }  // [kStartupTab]
    virtual QCoro::Task<> _loadStartupEntries();
    virtual bool featuresEmpty() const { return true; }  // [kServicesTab]
    virtual QCoro::Task<> _loadFeatures();
    virtual bool powerPlanNameEmpty() const { return true; }  // [kOptimisationsTab]
    virtual QCoro::Task<> _loadOptimisations();
    virtual bool driversEmpty() const { return true; }  // [kDriversTab]
    virtual QCoro::Task<> _loadDrivers();
    virtual bool benchmarkHistoryEmpty() const { return true; }  // [kBenchmarkHistoryTab]
    virtual QCoro::Task<> _loadBenchmarkHistory();
    virtual bool installedAppsEmpty() const { return true; }  // [kUninstallTab]
    virtual QCoro::Task<> _loadInstalledApps();
    virtual bool appUpdatesLoaded() const { return false; }  // [kAppUpdatesTab]
    virtual QCoro::Task<> _loadAppUpdates();
    virtual QCoro::Task<> _loadNvidiaSupport();             // [kNvidiaTab]
    virtual bool gpuSupportKnown() const { return false; }  // [kAmdTab], whose load it guards
    virtual QCoro::Task<> _loadAmdSupport();
    virtual bool leaderboardEmpty() const { return true; }  // [kLeaderboardTab]
    virtual QCoro::Task<> _loadSpeedtestLeaderboard();

    // --- Screen start ---
    virtual QCoro::Task<> _captureRirIzeroLaunchDefaults();     // [kRirIzeroTab]
    virtual QCoro::Task<> _restorePersistentTimerResolution();  // [kLowLatencyTab]
    virtual QCoro::Task<> _checkHidusbfStatus();                // [kPollingRateTab]
    // The graphics-driver installation report; ends when the dialog is closed. Without a drivers tab
    // nothing is shown. [kDriversTab]
    virtual QCoro::Task<> _showGpuInstallSuccessDialog(QString message);
    virtual QCoro::Task<> _autoCreateFirstLaunchBackup();  // [kBackupsTab]

    // --- Five-second tick ---
    virtual bool _gameBoostRuntimeActive() const { return false; }  // [kRirIzeroTab]
    virtual bool _rirIzeroRunning() const { return false; }         // [kRirIzeroTab]
    virtual QCoro::Task<> _refreshTimerResolutionPeriodic();        // [kLowLatencyTab]

    // --- Screen end ---
    virtual void releaseChatControllers() {}  // [kChatTab]
    virtual void _stopControllerPolling() {}  // [kControllerTab]
    virtual void disconnectController() {}
    virtual void cancelControllerTimers() {}
    virtual void releaseControllerNotifiers() {}
};

}  // namespace vantrel
