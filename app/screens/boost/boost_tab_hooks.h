#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace vantrel {

class BoostScreen;

// The calls the boost screen's shell makes into the tabs that other features build (temperatures,
// controllers, polling rate, performance and network, startup and services, drivers, benchmark,
// installed programs, updates, GPU profiles, speed test, assistant, RirIzero, backups, timer
// resolution). The shell owns when they run; each tab owns what they do.
//
// This base class is what the screen uses while a tab is not built yet: its loops have nothing to
// start or stop, its data is reported missing and its loads end at once without data. A tab's feature
// overrides its calls (the engine passes a subclass), so the shell's order of hooks never changes.
class BoostTabHooks {
public:
    virtual ~BoostTabHooks() = default;

    // The screen these hooks serve; set by the screen before any call.
    void attach(BoostScreen* screen) { _screen = screen; }

    // --- Views ---
    // The view of a tab whose feature is built, or nullptr for the shell's placeholder.
    virtual QWidget* buildTabView(int tabId, QWidget* parent);
    // Stick calibration wizards: while one runs, its overlay covers the screen.
    virtual bool calibrationWizardActive() const { return false; }
    virtual QWidget* _buildCalibWizardOverlay(QWidget* parent);

    // --- Tab selection ---
    // The network tab's warning; true only when the user accepted it.
    virtual QCoro::Task<bool> _confirmNetworkTabAccess(QWidget* screen);
    virtual void _startTemperaturesAutoRefresh() {}
    virtual void _stopTemperaturesAutoRefresh() {}
    virtual void _startAutoControllerScan() {}
    virtual void _stopAutoControllerScan() {}
    virtual bool pollingRateDevicesEmpty() const { return true; }
    virtual bool pollingRateScanRunning() const { return false; }
    virtual QCoro::Task<> _prScan();
    virtual void _prEnableWatch() {}
    virtual void _prDisableWatch() {}
    virtual void _prStopMeasure() {}
    virtual void _prStopWatch() {}
    virtual void _chatScrollToBottom() {}

    // Lazy loads of _selectTab: each condition says the tab's data is still missing.
    virtual bool topProcessesEmpty() const { return true; }
    virtual QCoro::Task<> _loadPerformance();
    virtual bool networkInfoEmpty() const { return true; }
    virtual QCoro::Task<> _loadNetwork();
    virtual bool startupEntriesEmpty() const { return true; }
    virtual QCoro::Task<> _loadStartupEntries();
    virtual bool featuresEmpty() const { return true; }
    virtual QCoro::Task<> _loadFeatures();
    virtual bool powerPlanNameEmpty() const { return true; }
    virtual QCoro::Task<> _loadOptimisations();
    virtual bool driversEmpty() const { return true; }
    virtual QCoro::Task<> _loadDrivers();
    virtual bool benchmarkHistoryEmpty() const { return true; }
    virtual QCoro::Task<> _loadBenchmarkHistory();
    virtual bool installedAppsEmpty() const { return true; }
    virtual QCoro::Task<> _loadInstalledApps();
    virtual bool appUpdatesLoaded() const { return false; }
    virtual QCoro::Task<> _loadAppUpdates();
    virtual bool gpuSupportKnown() const { return false; }
    virtual QCoro::Task<> _loadNvidiaSupport();
    virtual QCoro::Task<> _loadAmdSupport();
    virtual bool leaderboardEmpty() const { return true; }
    virtual QCoro::Task<> _loadSpeedtestLeaderboard();

    // --- Screen start ---
    virtual QCoro::Task<> _captureRirIzeroLaunchDefaults();
    virtual QCoro::Task<> _restorePersistentTimerResolution();
    virtual QCoro::Task<> _checkHidusbfStatus();
    // The graphics-driver installation report; ends when the dialog is closed.
    virtual QCoro::Task<> _showGpuInstallSuccessDialog(QString message);
    virtual QCoro::Task<> _autoCreateFirstLaunchBackup();

    // --- Five-second tick ---
    virtual bool _gameBoostRuntimeActive() const { return false; }
    virtual bool _rirIzeroRunning() const { return false; }
    virtual QCoro::Task<> _refreshTimerResolutionPeriodic();

    // --- Screen end ---
    virtual void releaseChatControllers() {}
    virtual void _stopControllerPolling() {}
    virtual void disconnectController() {}
    virtual void cancelControllerTimers() {}
    virtual void releaseControllerNotifiers() {}

protected:
    BoostScreen* screen() const { return _screen; }

private:
    BoostScreen* _screen = nullptr;
};

}  // namespace vantrel
