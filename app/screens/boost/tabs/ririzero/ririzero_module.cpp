/*
 * Connects the Rir Izero tab to a RirIzeroRun held by the session, and keeps what belongs to the
 * screen: the option maps of both modes, the launch defaults and the restoring flag. The link
 * methods pass timer, power plan and messages on to shared state or the host. startWork reads the
 * current settings while no boost is active, so a later stop can write them back. A launch either
 * starts a session run or turns the permanent mode on or off. Coroutines hold QPointers to the
 * module and the run, and test them after an await, since the screen can close while work goes on.
 */
#include "app/screens/boost/tabs/ririzero/ririzero_module.h"

#include "app/common/async.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/shared/power_plan_state.h"
#include "app/screens/boost/shared/timer_resolution_state.h"
#include "app/screens/boost/shared/tweak_tabs_reload.h"
#include "app/screens/boost/tabs/ririzero/ririzero_dialogs.h"
#include "app/screens/boost/tabs/ririzero/ririzero_tab.h"
#include "app/services/boost/maintenance_error.h"

#include <QTimer>

#include <exception>
#include <utility>

namespace vantrel::boosttabs {

namespace {

const char* const kTag = "[RirIzero]";

// These must equal the texts returned by _askGameBoostModeDialog; a choice that matches neither is
// ignored by _enterGameBoostMode.
const QString kSessionChoice = QStringLiteral("session");
const QString kPermanentChoice = QStringLiteral("permanent");
// Needs a non-null exception, so call it with std::current_exception() inside a catch block. The
// step error comes first so that its own text() is shown, not what().
QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RirIzeroStepError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

// Turns an empty service callback into a step error, so the caller's catch treats it like a step
// that failed. Calling an empty std::function would throw too, but with a text of no use to the
// user.
template <typename F>
void require(const F& op) {
    if (!op) throw RirIzeroStepError(kModuleUnavailable);
}

}  // namespace

RirIzeroModule::RirIzeroModule(const BoostModuleContext& context)
    : BoostTabModule(context),
      _run(&session().get<RirIzeroRun>()),
      _gameBoostOptions(defaultGameBoostOptions()),
      _maintenanceBoostOptions(defaultMaintenanceBoostOptions()) {
    // The run comes from the session and isn't created here, so the destructor has to undo this
    // attach.
    _run->attach(this);
    _run->setPermanentRecord(&environment());
    connect(_run, &RirIzeroRun::changed, this, &BoostTabModule::changed);
}

RirIzeroModule::~RirIzeroModule() {
    if (_run) _run->detach(this);
}

QWidget* RirIzeroModule::buildTabView(int tabId, QWidget* parent) {
    // Returns null for a tab id that isn't this module's; otherwise the new view is owned by its
    // Qt parent.
    if (tabId != kRirIzeroTab) return nullptr;
    return new RirIzeroTab(*this, parent);
}

bool RirIzeroModule::gameBoostPermanentActive() const {
    return environment().gameBoostPermanentActive();
}

std::optional<SystemTime> RirIzeroModule::gameBoostPermanentSince() const {
    return environment().gameBoostPermanentSince();
}

bool RirIzeroModule::gameBoostPermanentUnknown() const {
    // The permanent mode is recorded as on, but no backup id is stored with it.
    return gameBoostPermanentActive() && environment().gameBoostPermanentBackupId().isEmpty();
}

bool RirIzeroModule::_gameBoostRuntimeActive() const {
    return (_run && _run->gameBoostSessionActive()) || gameBoostPermanentActive();
}

bool RirIzeroModule::_rirIzeroRunning() const {
    return _run && _run->running();
}

const RirIzeroOptions& RirIzeroModule::_activeRirIzeroEnabled() const {
    // Returns a reference to the module's own map, so it shows later toggles. Whenever the run
    // isn't in Game Boost mode, the maintenance options are the ones returned.
    return _run->isGameBoostMode() ? _gameBoostOptions : _maintenanceBoostOptions;
}

QWidget* RirIzeroModule::dialogAnchor() const {
    if (_viewAnchor) return _viewAnchor;
    return &host().widget();
}

// --- RirIzeroScreenLink ---

std::optional<TimerResolutionInfo> RirIzeroModule::timerInfo() const {
    return shared<TimerResolutionState>().timerInfo();
}

std::optional<int> RirIzeroModule::appliedTimerResolution() const {
    return shared<TimerResolutionState>().timerWanted100ns();
}

void RirIzeroModule::setTimerInfo(std::optional<TimerResolutionInfo> info) {
    shared<TimerResolutionState>().setTimerInfo(info);
}

void RirIzeroModule::setAppliedTimerResolution(std::optional<int> period) {
    // An empty period means that no resolution is wanted any more, which is what a stop without a
    // snapshot sets.
    shared<TimerResolutionState>().setTimerWanted100ns(period);
}

void RirIzeroModule::setCurrentPowerPlan(QString name) {
    shared<PowerPlanState>().setCurrentPowerPlan(std::move(name));
}

void RirIzeroModule::setPowerPlanUnread(ReadFailure why) {
    shared<PowerPlanState>().setPowerPlanUnread(std::move(why));
}

void RirIzeroModule::snack(const QString& text) {
    host().showMessage(text);
}

void RirIzeroModule::snackFailure(const QString& text) {
    host().showFailure(text);
}

void RirIzeroModule::reloadTweakTabs() {
    shared<TweakTabsReload>().request();
}

// --- Flow ---

void RirIzeroModule::_setRirIzeroMode(const QString& mode) {
    const bool permanent = gameBoostPermanentActive();
    const bool game = mode == kGameMode;
    _run->setMode(mode);
    // The result view reopens only on entering game mode with a session active and the permanent
    // mode off. With session on and permanent on it stays hidden, and maintenance mode always
    // starts without it.
    _run->setShowResult(game && _run->gameBoostSessionActive() ? !permanent : false);
    _run->setFocusKey(game ? QStringLiteral("highPerf") : QStringLiteral("junkCleanup"));
}

// Asks for session or permanent mode, unless the permanent mode is already on: then there is
// nothing to choose and the game view opens directly.
QCoro::Task<> RirIzeroModule::_enterGameBoostMode() {
    QPointer self(this);
    if (gameBoostPermanentActive()) {
        _setRirIzeroMode(kGameMode);
        co_return;
    }
    // _modeDialog, when set, replaces the real dialog and must return the same texts.
    const ModeDialog ask = _modeDialog ? _modeDialog : ModeDialog(&_askGameBoostModeDialog);
    const GameBoostModeChoice choice = co_await ask(dialogAnchor());
    // The module can be destroyed while the dialog is open, so self is tested before a member is
    // touched. No choice leaves the mode as it was.
    if (!self || !choice) co_return;
    if (*choice == kPermanentChoice) {
        _setRirIzeroMode(kGameMode);
        _gameBoostPermanentChosen = true;
        // Signalled before the await, so views can show the chosen mode while the activation is
        // still going on.
        emit changed();
        co_await _activateGameBoostPermanent();
    } else if (*choice == kSessionChoice) {
        _setRirIzeroMode(kGameMode);
        _gameBoostPermanentChosen = false;
        emit changed();
    }
}

void RirIzeroModule::_resetRirIzeroFlow() {
    // Only the run's view state is cleared; the option maps keep what the user selected.
    _run->setShowResult(false);
    _run->setMode(QString());
    _run->setFocusKey(QString());
}

void RirIzeroModule::relaunch() {
    _run->setShowResult(false);
}

void RirIzeroModule::_toggleRirIzeroOption(const QString& key, bool present) {
    _run->setFocusKey(key);
    // An option that isn't present still takes the focus, but its value can't be changed.
    if (!present) return;
    if (key == QLatin1String("disableThrottling"))
        snack(QStringLiteral(
            "Option réseau déconseillée si un VPN est actif. Laissez-la désactivée si possible."));
    RirIzeroOptions& options = _run->isGameBoostMode() ? _gameBoostOptions : _maintenanceBoostOptions;
    // A key missing from the map counts as off, so its first toggle stores true.
    options[key] = !options.value(key, false);
    emit changed();
}

void RirIzeroModule::scheduleFirstEverDialog(QWidget* anchor) {
    // The environment's flag records an answer; the member flag keeps this module from prompting
    // twice even if the notice was closed without one. It is set before the timer is started, so a
    // second call in the same frame does nothing.
    if (environment().rirIzeroFirstEverSeen() || _firstEverAnalysePrompted) return;
    _firstEverAnalysePrompted = true;
    // The view can be rebuilt or closed before the timer fires, hence the guarded pointer. The
    // timer also has this module as its context, so it is dropped if the module goes first.
    QPointer<QWidget> shownOn(anchor);
    // After the frame that shows the mode choice; only while that view is still shown.
    QTimer::singleShot(0, this, [this, shownOn] {
        if (!shownOn || !shownOn->isVisible()) return;
        fireAndForget(_showFirstEverAnalyseDialog(shownOn), kTag);
    });
}

QCoro::Task<> RirIzeroModule::_showFirstEverAnalyseDialog(QWidget* anchor) {
    QPointer self(this);
    const QString answer = co_await vantrel::boosttabs::showFirstEverAnalyseDialog(anchor);
    // Both buttons count as having seen the notice; closing it without an answer doesn't.
    if (!self || answer.isEmpty()) co_return;
    environment().setRirIzeroFirstEverSeen();
    // Through the tab change with its hooks, so the watchdog and the stored tab follow.
    if (answer == kFirstEverGoToAnalyse) co_await host().selectTab(kAnalyseTab);
}

// --- Runs ---

QCoro::Task<> RirIzeroModule::_runRirIzero() {
    // The run belongs to the engine: it is not tied to this screen, so it is not awaited here.
    fireAndForget(_run->_runRirIzero(_activeRirIzeroEnabled()), kTag);
    // Makes this a coroutine that finishes once the run has been started. Awaiting it, as
    // _launchGameBoost does, therefore doesn't mean the run is over.
    co_return;
}

void RirIzeroModule::_requestRirIzeroCancel() {
    _run->_requestRirIzeroCancel();
}

// One button, three outcomes: an active permanent mode is turned off, a permanent choice not yet
// active is turned on, and otherwise a session run starts.
QCoro::Task<> RirIzeroModule::_launchGameBoost() {
    if (gameBoostPermanentActive()) {
        co_await _deactivateGameBoostPermanent();
    } else if (_gameBoostPermanentChosen) {
        co_await _activateGameBoostPermanent();
    } else {
        _run->setGameBoostPermanentPending(false);
        co_await _runRirIzero();
    }
}

QCoro::Task<> RirIzeroModule::startWork(int) {
    return _captureRirIzeroLaunchDefaults();
}

QCoro::Task<> RirIzeroModule::_captureRirIzeroLaunchDefaults() {
    QPointer self(this);
    // The first successful read is kept for the module's lifetime; a later one could pick up
    // values changed since.
    if (_rirIzeroLaunchDefaults) co_return;
    // Read during a run or a Game Boost, these would be boosted values: a stop then writes back the
    // snapshot taken before the run instead.
    if (_rirIzeroRunning() || _gameBoostRuntimeActive()) co_return;
    try {
        const RirIzeroBackup defaults = co_await _run->_readRirIzeroSettings();
        if (!self) co_return;
        _rirIzeroLaunchDefaults = defaults;
        emit changed();
    } catch (...) {
        // Without them a stop uses the pre-run snapshot.
    }
}

QCoro::Task<bool> RirIzeroModule::_restoreNormalPowerPlanIfVantrelActive() {
    return _run->_restoreNormalPowerPlanIfVantrelActive();
}

void RirIzeroModule::setRestoring(bool restoring) {
    // Setting the same value again sends no signal, which spares the views a needless rebuild.
    if (_rirIzeroRestoring == restoring) return;
    _rirIzeroRestoring = restoring;
    emit changed();
}

// Writes back the settings held from before the boost, preferring the values read at launch to the
// snapshot taken by the run. Without either, only the power plan and the timer are undone.
QCoro::Task<> RirIzeroModule::_restoreRirIzeroBackup() {
    QPointer self(this);
    QPointer<RirIzeroRun> run = _run;
    const bool fromLaunch = _rirIzeroLaunchDefaults.has_value();
    // Snapshot and services are copied into the coroutine, so the writes below can go on after the
    // module or the run has been destroyed.
    const std::optional<RirIzeroBackup> snapshot = fromLaunch ? _rirIzeroLaunchDefaults : run->snapshot();
    const RirIzeroServices ops = run->services();

    if (!snapshot) {
        const RirIzeroRun::PlanRestore plan = co_await run->_leaveVantrelPowerPlan();
        try {
            require(ops.stopTimerResolutionPersistent);
            // A failure here is swallowed, so the session is still marked as ended and the user
            // still gets the message about the power plan.
            co_await ops.stopTimerResolutionPersistent();
        } catch (...) {
        }
        if (run) {
            run->setGameBoostSessionActive(false);
            run->setShowResult(false);
        }
        if (!self) co_return;
        setAppliedTimerResolution(std::nullopt);
        snack(QStringLiteral("Mode jeu arrêté. ") + RirIzeroRun::planRestoreText(plan));
        co_return;
    }
    // Stops a second restore from overlapping the first. There is no await between this test and
    // the line that sets the flag, so no other call can slip in.
    if (_rirIzeroRestoring) co_return;
    setRestoring(true);
    // Read before the first await of this path, while the module surely exists; the timer step
    // below needs it even if the screen has closed.
    const std::optional<int> applied = appliedTimerResolution();

    // The writes go on if the screen closes meanwhile: only the screen's own fields wait for it.
    int count = 0;
    QString message;
    try {
        const RirIzeroBackup& s = *snapshot;
        if (!s.powerPlanGuid.isEmpty()) {
            require(ops.setPowerPlanByGuid);
            const bool planSet = co_await ops.setPowerPlanByGuid(s.powerPlanGuid);
            if (planSet) ++count;
        }
        if (run) {
            const bool balanced = co_await run->_restoreNormalPowerPlanIfVantrelActive();
            if (balanced) ++count;
        }
        require(ops.setWindowsTipsEnabled);
        // The backup stores "disabled" and the service takes "enabled", hence the negation:
        // tipsDisabled true calls the setter with false.
        co_await ops.setWindowsTipsEnabled(!s.tipsDisabled);
        ++count;
        require(ops.setGameMode);
        co_await ops.setGameMode(s.gameModeEnabled);
        ++count;
        require(ops.setBackgroundApps);
        co_await ops.setBackgroundApps(s.backgroundAppsEnabled);
        ++count;
        require(ops.setTransparency);
        co_await ops.setTransparency(s.transparencyEnabled);
        ++count;
        require(ops.setAnimation);
        co_await ops.setAnimation(s.animationsEnabled);
        ++count;
        // Elevated: counts only when Windows confirmed it.
        require(ops.setNetworkThrottling);
        const bool throttlingSet = co_await ops.setNetworkThrottling(s.networkThrottlingDisabled);
        if (throttlingSet) ++count;
        require(ops.setVisualEffectsByValue);
        co_await ops.setVisualEffectsByValue(s.visualEffects);
        ++count;
        require(ops.setGameDvr);
        co_await ops.setGameDvr(s.gameDvrEnabled);
        ++count;
        try {
            require(ops.setDiagTrack);
            const bool diagTrack = co_await ops.setDiagTrack(s.diagTrackEnabled);
            if (diagTrack) ++count;
        } catch (...) {
            // Telemetry is restored when it can be; its failure does not stop the rest.
        }
        require(ops.stopTimerResolutionPersistent);
        co_await ops.stopTimerResolutionPersistent();
        // The order matters: the persistent request is stopped first, then the period applied by
        // the boost is reset, and only then is the saved one set. Unlike the services checked by
        // require, these two raw calls are skipped when absent.
        if (applied && *applied > 0 && ops.resetTimerResolutionRaw)
            co_await ops.resetTimerResolutionRaw(*applied);
        if (s.timerResolution && *s.timerResolution > 0 && ops.setTimerResolutionRaw)
            co_await ops.setTimerResolutionRaw(*s.timerResolution);
        // The timer calls count as one setting. With all steps confirmed the total is 12; if the
        // snapshot has no plan GUID and no balanced plan was restored, it is 10.
        ++count;
        if (self) setAppliedTimerResolution(s.timerResolution);
        message = QStringLiteral("Paramètres restaurés (%1, %2 réglages)")
                      .arg(fromLaunch ? QStringLiteral("valeurs du lancement")
                                      : QStringLiteral("sauvegarde manuelle"))
                      .arg(count);
    } catch (...) {
        // A step that throws skips those after it, but what was already written stays, so the
        // message speaks of a partial restore and gives the reason.
        message = QStringLiteral("Restauration partielle : ") + failureText(std::current_exception());
    }
    // The session is marked as ended after a partial restore too, and also when the screen has
    // closed, since the run can outlive it.
    if (run) {
        run->setGameBoostSessionActive(false);
        run->setShowResult(false);
    }
    if (!self) co_return;
    snack(message);
    setRestoring(false);
    // The settings have just changed outside the other tweak tabs, so they are asked to read them
    // again.
    reloadTweakTabs();
}

QCoro::Task<> RirIzeroModule::_activateGameBoostPermanent() {
    QPointer self(this);
    QPointer<RirIzeroRun> run = _run;
    // The backup, the record and the run are the engine's: closing this screen stops none of them.
    bool on = false;
    if (run) on = co_await run->_activateGameBoostPermanent(_gameBoostOptions);
    // Nothing more to do on success. On failure, or without a run, the permanent choice is
    // dropped, so the next launch starts a session run instead of trying the activation again.
    if (!self || on) co_return;
    _gameBoostPermanentChosen = false;
    emit changed();
}

QCoro::Task<> RirIzeroModule::_deactivateGameBoostPermanent() {
    QPointer self(this);
    QPointer<RirIzeroRun> run = _run;
    // Leaves before the restoring flag is set if the run is already busy with the permanent mode,
    // so this call can't clear a flag that another one relies on.
    if (!run || run->permanentBusy()) co_return;
    setRestoring(true);
    // The restore and the record's change are the engine's: they finish if this screen closes.
    co_await run->_deactivateGameBoostPermanent();
    if (!self) co_return;
    setRestoring(false);
    // With the choice cleared, the next launch is a session run unless the user picks the
    // permanent mode again.
    _gameBoostPermanentChosen = false;
    emit changed();
}

std::unique_ptr<BoostTabModule> makeRirIzeroModule(const BoostModuleContext& context) {
    return std::make_unique<RirIzeroModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_ririzero_module.cpp"
