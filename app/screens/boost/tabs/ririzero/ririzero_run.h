#pragma once

#include "app/common/read_failure.h"
#include "app/models/timer_resolution_info.h"
#include "app/screens/boost/tabs/ririzero/ririzero_services.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {
class BoostScreenEnvironment;
}

namespace vantrel::boosttabs {

inline const QString kGameMode = QStringLiteral("game");
inline const QString kMaintenanceMode = QStringLiteral("maintenance");

// One step of a run: the option that selects it, the label its log line shows and its work, which
// yields the French result text or raises (RirIzeroStepError for a known failure).
struct RirIzeroStep {
    QString key;
    QString label;
    std::function<QCoro::Task<QString>()> action;
};

// One line of the run log. An info line is grey; otherwise ok tells a success line from an error one.
struct RirIzeroLog {
    QString text;
    bool ok = false;
    bool info = false;
    bool operator==(const RirIzeroLog&) const = default;
};

// The Windows settings a game run changes, read before it (or when a boost screen opens) so that
// stopping the session Game Boost can write them back.
struct RirIzeroBackup {
    QString powerPlanGuid;  // may be empty
    bool tipsDisabled = false;
    bool gameModeEnabled = false;
    bool backgroundAppsEnabled = false;
    bool transparencyEnabled = false;
    bool animationsEnabled = false;
    bool networkThrottlingDisabled = false;
    std::optional<int> timerResolution;  // the period the boost screen had applied, 100 ns units
    int visualEffects = 0;
    bool gameDvrEnabled = false;
    bool diagTrackEnabled = false;
    bool operator==(const RirIzeroBackup&) const = default;
};

using RirIzeroOptions = QMap<QString, bool>;

// The option maps a new boost screen starts from.
RirIzeroOptions defaultGameBoostOptions();
RirIzeroOptions defaultMaintenanceBoostOptions();
// The checklist offers these keys, in this order; the game map also holds keys it does not offer, which
// start false and never turn true.
const QStringList& gameChecklistKeys();
const QStringList& maintenanceChecklistKeys();

// The boost screen a run reports to while one is shown: its timer and power-plan fields, its snack and
// the reloads of the tabs a run changes.
class RirIzeroScreenLink {
public:
    virtual ~RirIzeroScreenLink() = default;
    virtual std::optional<TimerResolutionInfo> timerInfo() const = 0;
    virtual std::optional<int> appliedTimerResolution() const = 0;
    virtual void setTimerInfo(std::optional<TimerResolutionInfo> info) = 0;
    virtual void setAppliedTimerResolution(std::optional<int> period) = 0;
    // The active plan as read.
    virtual void setCurrentPowerPlan(QString name) = 0;
    // The active plan could not be read, and why: the screen says it under « Lecture impossible ».
    virtual void setPowerPlanUnread(ReadFailure why) = 0;
    virtual void snack(const QString& text) = 0;
    // A step that failed or was refused: shown in the error colour until read.
    virtual void snackFailure(const QString& text) = 0;
    // Reloads the performance, Windows settings and network tabs.
    virtual void reloadTweakTabs() = 0;
};

// Waits a run makes; tests shorten them.
struct RirIzeroTimings {
    std::chrono::milliseconds cancelPoll{250};
    int cancelGracePolls = 8;  // after a cancel request: 2 s, then the running step is abandoned
    std::chrono::milliseconds softwareHealthLimit{45'000};
};

// The one-click routine's run, shared by every boost screen of an engine and outliving the screen that
// started it (the engine's boost session owns it). Every change of its state emits changed(); a log
// line emits logAppended() instead, so a view adds one line rather than rebuilding its log. A boost
// screen attaches itself while it lives; the run reaches the screen attached last for the snack, the
// tab reloads, the timer fields and the plan name, and does without them while none is.
class RirIzeroRun : public QObject {
    Q_OBJECT
public:
    RirIzeroRun();
    ~RirIzeroRun() override;

    // --- Shared run state ---
    QString mode() const { return _mode; }
    bool isGameBoostMode() const { return _mode == kGameMode; }
    bool running() const { return _running; }
    bool showResult() const { return _showResult; }
    double progress() const { return _progress; }
    qint64 freedBytes() const { return _freedBytes; }
    const QList<RirIzeroLog>& logs() const { return _logs; }
    const std::optional<RirIzeroBackup>& snapshot() const { return _snapshot; }
    QString focusKey() const { return _focusKey; }
    bool gameBoostSessionActive() const { return _gameBoostSessionActive; }
    bool cancelRequested() const { return _cancelRequested; }
    bool gameBoostPermanentPending() const { return _gameBoostPermanentPending; }
    // The permanent Game Boost is being turned on or off.
    bool permanentBusy() const { return _permanentBusy; }

    void setMode(QString mode);
    void setShowResult(bool show);
    void setFocusKey(QString key);
    void setGameBoostSessionActive(bool active);
    void setGameBoostPermanentPending(bool pending);
    // The log and the progress of the last run forgotten (a permanent mode turned off).
    void clearLogsAndProgress();

    // --- What the run is made with, and the screen it reports to ---
    const RirIzeroServices& services() const { return _services; }
    void setServices(RirIzeroServices services) { _services = std::move(services); }
    const RirIzeroTimings& timings() const { return _timings; }
    void setTimings(RirIzeroTimings timings) { _timings = timings; }
    // Where the permanent Game Boost is recorded: the engine's state object, which outlives every
    // screen (and this run's work with it).
    void setPermanentRecord(BoostScreenEnvironment* record) { _permanentRecord = record; }
    void attach(RirIzeroScreenLink* link);
    void detach(RirIzeroScreenLink* link);
    RirIzeroScreenLink* link() const { return _links.isEmpty() ? nullptr : _links.last(); }

    // --- Operations ---
    // Runs the selected steps of the current mode; `enabled` is the screen's option map of that mode.
    // Does nothing while a run is going. Never raises.
    QCoro::Task<> _runRirIzero(RirIzeroOptions enabled);
    // Only while running: the running step is abandoned after the grace and no further step starts.
    void _requestRirIzeroCancel();
    // Fills the snapshot when the keys hold a game step; a failed read keeps the previous one.
    QCoro::Task<> _backupRirIzeroSettings(QStringList keys);
    // The snapshot's reads, with the screen's applied timer period; raises what a read raises.
    QCoro::Task<RirIzeroBackup> _readRirIzeroSettings();
    QList<RirIzeroStep> _buildRirIzeroSteps();
    QList<RirIzeroStep> _buildGameBoostSteps();
    QList<RirIzeroStep> _buildMaintenanceBoostSteps();
    QCoro::Task<QString> _runRirIzeroTimerResolution();
    // The active plan back to Balanced when the product plan is active; true when it switched.
    QCoro::Task<bool> _restoreNormalPowerPlanIfVantrelActive();
    // The same, telling a plan that needed nothing from one that could not be read or switched.
    enum class PlanRestore { Switched, NotNeeded, Unknown };
    QCoro::Task<PlanRestore> _leaveVantrelPowerPlan();
    // What a message says of the plan after it was left (or not).
    static QString planRestoreText(PlanRestore plan);

    // --- The permanent Game Boost ---
    // Both are the engine's work, like a run: once started they finish (or roll back) whatever the
    // screen that asked does meanwhile, and report to the screen attached when they end.
    // Backs up the system, records the mode with its backup, then starts the game run with `enabled`.
    // False when the mode was not turned on (a run or another switch in progress, no usable backup).
    QCoro::Task<bool> _activateGameBoostPermanent(RirIzeroOptions enabled);
    // Restores the mode's backup, then turns the mode off in Windows and in the record.
    QCoro::Task<> _deactivateGameBoostPermanent();

    // The step helpers.
    QCoro::Task<QString> _runPrivacyProtection();
    QCoro::Task<QString> _runUpdateCacheCleanup();
    QCoro::Task<QString> _runAntivirusProtection();
    QCoro::Task<QString> _runFirewallProtection();
    QCoro::Task<QString> _runHardwareHealthCheck();
    QCoro::Task<QString> _runSoftwareHealthAudit();
    QCoro::Task<QString> _runSecurityHardening();
    QCoro::Task<QString> _runVulnerabilityFixes();
    QCoro::Task<QString> _runDiskCheck();
    QCoro::Task<QString> _runDiskOptimization();
    QCoro::Task<QString> _runDefenderQuickScan();

    // The step-line percentage of step i (from 0) of n: i / n x 100 to the nearest, halves up.
    static int stepPercent(int index, int count);

signals:
    void changed();
    void logAppended(const vantrel::boosttabs::RirIzeroLog& line);
    // The log was emptied (a run starts, a permanent mode ends).
    void logCleared();

private:
    void log(QString text, bool ok, bool info);
    void setProgress(double progress);
    // Runs one step against the cancel watcher: its text, or none when it was abandoned.
    QCoro::Task<std::optional<QString>> raceStep(RirIzeroStep step);
    // Turns the permanent mode off in the record, stops the timer companion, leaves the product plan.
    QCoro::Task<PlanRestore> turnPermanentOff();
    // The session and result view ended, the screen's applied timer forgotten.
    void endGameBoostStates();
    void setPermanentBusy(bool busy);
    QCoro::Task<QString> freedStep(std::function<QCoro::Task<BoostResult>()> op, QString emptyText,
                                   QString suffix);

    QString _mode;
    bool _running = false;
    bool _showResult = false;
    double _progress = 0;
    qint64 _freedBytes = 0;
    QList<RirIzeroLog> _logs;
    std::optional<RirIzeroBackup> _snapshot;
    QString _focusKey;
    bool _gameBoostSessionActive = false;
    bool _cancelRequested = false;
    bool _gameBoostPermanentPending = false;
    bool _permanentBusy = false;

    RirIzeroServices _services;
    BoostScreenEnvironment* _permanentRecord = nullptr;
    RirIzeroTimings _timings;
    QList<RirIzeroScreenLink*> _links;
};

}  // namespace vantrel::boosttabs
