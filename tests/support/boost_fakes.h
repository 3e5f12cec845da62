#pragma once

#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_session.h"

#include <QCoroSignal>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>

namespace vantrel::testing {

// A signal the fakes wait on, so a test decides when a reading or a dialog ends. Opened while nobody
// waits (on a slow machine the fake may not have reached its wait yet), it lets the next waiter
// through instead of losing the opening and leaving that fake waiting for ever.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() {
        if (isSignalConnected(QMetaMethod::fromSignal(&Gate::opened)))
            emit opened();
        else
            _openedEarly = true;
    }
signals:
    void opened();

protected:
    void connectNotify(const QMetaMethod& signal) override {
        if (!_openedEarly || signal != QMetaMethod::fromSignal(&Gate::opened)) return;
        _openedEarly = false;
        // Queued: the waiter connects from inside its own await, before it is suspended.
        QMetaObject::invokeMethod(this, &Gate::opened, Qt::QueuedConnection);
    }

private:
    bool _openedEarly = false;
};

// Records what the screen asks of the application around it.
class FakeBoostEnvironment final : public BoostScreenEnvironment {
public:
    explicit FakeBoostEnvironment(QStringList& log) : _log(log) {}
    QColor accentColor() const override { return QColor(0x6B, 0x4F, 0xBB); }
    bool boostTutorialSeen() const override { return tutorialSeen; }
    void setBoostTutorialSeen() override {
        tutorialSeen = true;
        _log << QStringLiteral("env:tutorialSeen");
    }
    void setBoostMode(bool on) override { _log << QStringLiteral("env:boostMode=%1").arg(on); }
    void setAppSetting(const QString& key, const QVariant& value) override {
        _log << QStringLiteral("env:setting %1=%2").arg(key, value.toString());
        settingWrites.append({key, value});
    }
    void updateWatchdogState(const QString& page, int tab) override {
        _log << QStringLiteral("env:watchdog %1 %2").arg(page).arg(tab);
    }
    bool gameBoostPermanentActive() const override { return permanentGameBoost; }
    QString gameBoostPermanentBackupId() const override { return permanentBackupId; }
    std::optional<SystemTime> gameBoostPermanentSince() const override { return permanentSince; }
    QCoro::Task<> setGameBoostPermanent(bool active, QString backupId,
                                        std::optional<SystemTime> since) override {
        _log << QStringLiteral("env:gameBoostPermanent=%1 %2").arg(active).arg(backupId);
        permanentGameBoost = active;
        permanentBackupId = active ? backupId : QString();
        permanentSince = active ? since : std::nullopt;
        co_return;
    }
    bool rirIzeroFirstEverSeen() const override { return firstEverSeen; }
    void setRirIzeroFirstEverSeen() override {
        firstEverSeen = true;
        _log << QStringLiteral("env:rirIzeroFirstEverSeen");
    }
    BoostSession& session() override { return boostSession; }
    QWidget* createTutorialOverlay(QWidget* parent, const QList<BoostTutorialStep>& steps,
                                   std::function<void()> onFinish, std::function<void()> onSkip) override {
        overlaySteps = steps;
        finish = std::move(onFinish);
        skip = std::move(onSkip);
        auto* overlay = new QWidget(parent);
        overlay->setObjectName(QStringLiteral("fakeTutorialOverlay"));
        return overlay;
    }

    bool tutorialSeen = true;
    bool permanentGameBoost = false;
    QString permanentBackupId;
    std::optional<SystemTime> permanentSince;
    bool firstEverSeen = true;
    BoostSession boostSession;  // one engine's: every screen opened over this environment shares it
    // Every settings write in order, with its value as given (a null QVariant stores none).
    QList<std::pair<QString, QVariant>> settingWrites;
    QList<BoostTutorialStep> overlaySteps;
    std::function<void()> finish;
    std::function<void()> skip;

private:
    QStringList& _log;
};

// Stands in for the tabs that no module of the test serves: logs every call in order and answers as set.
class FakeTabHooks final : public BoostTabHooks {
public:
    explicit FakeTabHooks(QStringList& log) : _log(log) {}

    QCoro::Task<bool> _confirmNetworkTabAccess(QWidget*) override {
        _log << QStringLiteral("confirmNetwork");
        // Only locals after the wait: the screen, and these hooks with it, may be gone by then.
        const bool accept = acceptNetwork;
        Gate* gate = networkGate;
        if (gate) co_await qCoro(gate, &Gate::opened);
        co_return accept;
    }
    void _startTemperaturesAutoRefresh() override { _log << QStringLiteral("startTemperatures"); }
    void _stopTemperaturesAutoRefresh() override { _log << QStringLiteral("stopTemperatures"); }
    void _startAutoControllerScan() override { _log << QStringLiteral("startControllerScan"); }
    void _stopAutoControllerScan() override { _log << QStringLiteral("stopControllerScan"); }
    bool pollingRateDevicesEmpty() const override { return devicesEmpty; }
    bool pollingRateScanRunning() const override { return scanRunning; }
    QCoro::Task<> _prScan() override { return logged("prScan"); }
    void _prEnableWatch() override { _log << QStringLiteral("prEnableWatch"); }
    void _prDisableWatch() override { _log << QStringLiteral("prDisableWatch"); }
    void _prStopMeasure() override { _log << QStringLiteral("prStopMeasure"); }
    void _prStopWatch() override { _log << QStringLiteral("prStopWatch"); }
    void _chatScrollToBottom() override { _log << QStringLiteral("chatScroll"); }

    bool topProcessesEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadPerformance() override { return logged("loadPerformance"); }
    bool networkInfoEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadNetwork() override { return logged("loadNetwork"); }
    bool startupEntriesEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadStartupEntries() override { return logged("loadStartupEntries"); }
    bool featuresEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadFeatures() override { return logged("loadFeatures"); }
    bool powerPlanNameEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadOptimisations() override { return logged("loadOptimisations"); }
    bool driversEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadDrivers() override { return logged("loadDrivers"); }
    bool benchmarkHistoryEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadBenchmarkHistory() override { return logged("loadBenchmarkHistory"); }
    bool installedAppsEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadInstalledApps() override { return logged("loadInstalledApps"); }
    bool appUpdatesLoaded() const override { return dataPresent; }
    QCoro::Task<> _loadAppUpdates() override { return logged("loadAppUpdates"); }
    bool gpuSupportKnown() const override { return dataPresent; }
    QCoro::Task<> _loadNvidiaSupport() override { return logged("loadNvidiaSupport"); }
    QCoro::Task<> _loadAmdSupport() override { return logged("loadAmdSupport"); }
    bool leaderboardEmpty() const override { return !dataPresent; }
    QCoro::Task<> _loadSpeedtestLeaderboard() override { return logged("loadLeaderboard"); }

    QCoro::Task<> _captureRirIzeroLaunchDefaults() override { return logged("captureRirIzeroDefaults"); }
    QCoro::Task<> _restorePersistentTimerResolution() override { return logged("restoreTimerResolution"); }
    QCoro::Task<> _checkHidusbfStatus() override { return logged("checkHidusbf"); }
    QCoro::Task<> _showGpuInstallSuccessDialog(QString message) override {
        _log << QStringLiteral("driverDialog ") + message;
        if (driverDialogOpenUntil) co_await qCoro(driverDialogOpenUntil.data(), &Gate::opened);
    }
    QCoro::Task<> _autoCreateFirstLaunchBackup() override { return logged("firstLaunchBackup"); }

    bool _gameBoostRuntimeActive() const override { return gameBoost; }
    bool _rirIzeroRunning() const override { return rirIzero; }
    QCoro::Task<> _refreshTimerResolutionPeriodic() override { return logged("timerResolutionTick"); }

    void releaseChatControllers() override { _log << QStringLiteral("releaseChat"); }
    void _stopControllerPolling() override { _log << QStringLiteral("stopControllerPolling"); }
    void disconnectController() override { _log << QStringLiteral("disconnectController"); }
    void cancelControllerTimers() override { _log << QStringLiteral("cancelControllerTimers"); }
    void releaseControllerNotifiers() override { _log << QStringLiteral("releaseControllerNotifiers"); }

    bool acceptNetwork = true;
    Gate* networkGate = nullptr;  // set: the warning stays open until the gate opens
    bool devicesEmpty = true;
    bool scanRunning = false;
    bool dataPresent = false;
    bool gameBoost = false;
    bool rirIzero = false;
    QPointer<Gate> driverDialogOpenUntil;  // the report dialog stays open until this opens

private:
    QCoro::Task<> logged(const char* what) {
        _log << QString::fromLatin1(what);
        co_return;
    }
    QStringList& _log;
};

}  // namespace vantrel::testing
