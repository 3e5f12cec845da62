#pragma once

#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/boost_tab_registry.h"
#include "app/screens/boost/shared/driver_install_report.h"
#include "app/screens/boost/shared/tweak_tabs_reload.h"

#include <QCoroSignal>
#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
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
    std::optional<QString> appSetting(const QString& key) const override {
        const auto found = settings.constFind(key);
        if (found == settings.constEnd()) return std::nullopt;
        return *found;
    }
    void updateWatchdogState(const QString& page, int tab) override {
        _log << QStringLiteral("env:watchdog %1 %2").arg(page).arg(tab);
    }
    void setDriverInstallFlag(bool raised) override {
        _log << QStringLiteral("env:flag driver_install %1")
                    .arg(raised ? QStringLiteral("up") : QStringLiteral("down"));
    }
    bool gameBoostPermanentActive() const override { return permanentGameBoost; }
    QString gameBoostPermanentBackupId() const override { return permanentBackupId; }
    std::optional<SystemTime> gameBoostPermanentSince() const override { return permanentSince; }
    QCoro::Task<> setGameBoostPermanent(bool active, QString backupId,
                                        std::optional<SystemTime> since) override {
        _log << QStringLiteral("env:gameBoostPermanent=%1 %2").arg(active).arg(backupId);
        ++permanentWrites;
        if (permanentGate) co_await qCoro(permanentGate, &Gate::opened);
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
    int permanentWrites = 0;        // started, held or not
    Gate* permanentGate = nullptr;  // set: a permanent-mode write waits for the gate to open
    bool firstEverSeen = true;
    BoostSession boostSession;  // one engine's: every screen opened over this environment shares it
    // Every settings write in order, with its value as given (a null QVariant stores none).
    QList<std::pair<QString, QVariant>> settingWrites;
    // What appSetting() answers, by key; a key not here is absent.
    QMap<QString, QString> settings;
    QList<BoostTutorialStep> overlaySteps;
    std::function<void()> finish;
    std::function<void()> skip;

private:
    QStringList& _log;
};

// What the stand-ins of the tabs that no module of the test serves answer, and the log they write to:
// one per screen, set by the test. Each call the screen makes for such a tab is logged under the name
// of the tab's own operation it stands for ("startTemperatures", "loadPerformance"...).
class FakeTabHooks {
public:
    explicit FakeTabHooks(QStringList& log) : log(log) {}

    bool acceptNetwork = true;
    Gate* networkGate = nullptr;  // set: the warning stays open until the gate opens
    bool devicesEmpty = true;
    bool scanRunning = false;
    bool dataPresent = false;
    bool gameBoost = false;
    bool rirIzero = false;
    QPointer<Gate> driverDialogOpenUntil;  // the report dialog stays open until this opens

    QStringList& log;
};

// Stands in for one tab that no module of the test serves (BoostModuleList::standIn).
class FakeTabModule final : public BoostTabModule {
public:
    FakeTabModule(const BoostModuleContext& context, int tabId, FakeTabHooks& answers)
        : BoostTabModule(context), _tabId(tabId), _answers(answers) {
        if (tabId == kDriversTab) {
            shared<DriverInstallReport>().serve(this,
                                                [this](QString message) { return driverDialog(message); });
        }
        if (tabId == kPerformanceTab || tabId == kNetworkTab || tabId == kOptimisationsTab) {
            connect(&shared<TweakTabsReload>(), &SharedTabState::changed, this,
                    [this] { log(warmUpLoad()); });
        }
    }

    static BoostModuleList::StandIn factory(FakeTabHooks& answers) {
        return [&answers](const BoostModuleContext& context, int tabId) {
            return std::make_unique<FakeTabModule>(context, tabId, answers);
        };
    }

    QList<int> tabIds() const override { return {_tabId}; }

    void openedOn(int tabId) override {
        if (tabId == kTemperaturesTab) log("startTemperatures");
    }
    QCoro::Task<> startReadings(int tabId) override {
        if (tabId == kNvidiaTab) return logged("loadNvidiaSupport");
        if (tabId == kAmdTab) return logged("loadAmdSupport");
        return BoostTabModule::startReadings(tabId);
    }
    QCoro::Task<> startWork(int tabId) override {
        switch (tabId) {
            case kRirIzeroTab:
                return logged("captureRirIzeroDefaults");
            case kBenchmarkHistoryTab:
                return logged("loadBenchmarkHistory");
            case kLowLatencyTab:
                return logged("restoreTimerResolution");
            case kPollingRateTab:
                return logged("checkHidusbf");
            default:
                return BoostTabModule::startWork(tabId);
        }
    }
    QCoro::Task<> warmUp(int) override { return logged(warmUpLoad()); }
    void firstFrameOn(int tabId) override {
        if (tabId == kControllerTab) log("startControllerScan");
        if (tabId == kPollingRateTab) log("prScan");
    }
    QCoro::Task<> firstRun(int tabId) override {
        if (tabId == kBackupsTab) return logged("firstLaunchBackup");
        return BoostTabModule::firstRun(tabId);
    }

    QCoro::Task<bool> confirmShow(int tabId) override {
        if (tabId != kNetworkTab) co_return true;
        _answers.log << QStringLiteral("confirmNetwork");
        // Only locals after the wait: the screen, and this stand-in with it, may be gone by then.
        const bool accept = _answers.acceptNetwork;
        Gate* gate = _answers.networkGate;
        if (gate) co_await qCoro(gate, &Gate::opened);
        co_return accept;
    }
    void tabShown(int tabId) override {
        switch (tabId) {
            case kTemperaturesTab:
                log("startTemperatures");
                break;
            case kControllerTab:
                log("startControllerScan");
                break;
            case kPollingRateTab:
                if (_answers.devicesEmpty && !_answers.scanRunning) log("prScan");
                log("prEnableWatch");
                break;
            case kChatTab:
                // After the next frame, as the conversation scrolls to its end.
                QTimer::singleShot(0, this, [this] { log("chatScroll"); });
                break;
            default:
                break;
        }
    }
    void tabHidden(int tabId) override {
        switch (tabId) {
            case kTemperaturesTab:
                log("stopTemperatures");
                break;
            case kControllerTab:
                log("stopControllerScan");
                break;
            case kPollingRateTab:
                log("prStopMeasure");
                log("prDisableWatch");
                break;
            default:
                break;
        }
    }
    QCoro::Task<> ensureLoaded(int) override { return logged(_answers.dataPresent ? nullptr : lazyLoad()); }

    bool holdsRefresh() const override {
        return _tabId == kRirIzeroTab && (_answers.gameBoost || _answers.rirIzero);
    }
    QCoro::Task<> refreshTick(int tabId) override {
        if (tabId == kLowLatencyTab) return logged("timerResolutionTick");
        return BoostTabModule::refreshTick(tabId);
    }

    void screenClosing(int tabId) override {
        if (tabId == kChatTab) log("releaseChat");
    }
    void stopWork(int tabId) override {
        switch (tabId) {
            case kTemperaturesTab:
                log("stopTemperatures");
                break;
            case kControllerTab:
                log("stopControllerPolling");
                log("disconnectController");
                log("cancelControllerTimers");
                log("releaseControllerNotifiers");
                break;
            case kPollingRateTab:
                log("prStopMeasure");
                log("prStopWatch");
                break;
            default:
                break;
        }
    }

private:
    // The load a tab's warm-up stands for; none for the tabs the warm-up leaves alone.
    const char* warmUpLoad() const {
        switch (_tabId) {
            case kPerformanceTab:
                return "loadPerformance";
            case kNetworkTab:
                return "loadNetwork";
            case kStartupTab:
                return "loadStartupEntries";
            case kServicesTab:
                return "loadFeatures";
            case kOptimisationsTab:
                return "loadOptimisations";
            case kDriversTab:
                return "loadDrivers";
            default:
                return nullptr;
        }
    }
    // The load a tab's first showing stands for, when its data is missing.
    const char* lazyLoad() const {
        switch (_tabId) {
            case kBenchmarkHistoryTab:
                return "loadBenchmarkHistory";
            case kUninstallTab:
                return "loadInstalledApps";
            case kLeaderboardTab:
                return "loadLeaderboard";
            case kAppUpdatesTab:
                return "loadAppUpdates";
            case kAmdTab:
                return "loadAmdSupport";
            default:
                return warmUpLoad();
        }
    }
    // Logs `what` unless it is none.
    void log(const char* what) {
        if (what) _answers.log << QString::fromLatin1(what);
    }
    QCoro::Task<> logged(const char* what) {
        log(what);
        co_return;
    }
    QCoro::Task<> driverDialog(QString message) {
        _answers.log << QStringLiteral("driverDialog ") + message;
        // Only locals after the wait: the screen, and this stand-in with it, may be gone by then.
        const QPointer<Gate> closes = _answers.driverDialogOpenUntil;
        if (closes) co_await qCoro(closes.data(), &Gate::opened);
    }

    int _tabId;
    FakeTabHooks& _answers;
};

}  // namespace vantrel::testing
