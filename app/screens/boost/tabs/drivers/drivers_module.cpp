/*
 * Runs the drivers tab: it loads the installed list, scans for updates and installs them singly or
 * as a batch, emitting changed() as its state moves. The long operations are coroutines that the
 * screen may not outlive, so they check a QPointer to the module after a wait before using it
 * again. Both install paths hold an InstallClaim, ask about a restore point and then go through
 * _runDriverInstall. A graphics install also stores recovery settings, hides and restores the main
 * window, and leaves its final report to _gpuFollowUp.
 */
#include "app/screens/boost/tabs/drivers/drivers_module.h"

#include "app/common/async.h"
#include "app/common/driver_install_flag.h"
#include "app/common/settings_keys.h"
#include "app/platform/process_launcher.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/shared/driver_install_report.h"
#include "app/screens/boost/tabs/drivers/driver_dialogs.h"
#include "app/screens/boost/tabs/drivers/driver_install_session.h"
#include "app/screens/boost/tabs/drivers/driver_texts.h"
#include "app/screens/boost/tabs/drivers/drivers_tab.h"
#include "app/services/boost/runner.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QVariantAnimation>

#include <exception>

namespace vantrel::boosttabs {

namespace {

const char* const kTag = "[Drivers]";
// More than a label: _installAllDriverUpdates compares a row's text with it to skip what is
// already installed. A row marked with the failure text is picked up again by the next batch.
const QString kInstalledText = QStringLiteral("Installé");
const QString kFailedText = QStringLiteral("Échec");
const QString kRestorePointCreated = QStringLiteral("Point de restauration créé");

// The restore point's outcome; a raise is a request that could not be made.
QCoro::Task<BoostService::RestorePointOutcome> restorePointOutcome(
    std::function<QCoro::Task<BoostService::RestorePointOutcome>(QString)> create, QString description) {
    QString why;
    try {
        // The await stays inside the try because a raise from the request surfaces here. The
        // function object was taken by value, so it lives in this coroutine even if the module
        // that owned it goes during the wait.
        co_return co_await create(std::move(description));
    } catch (const ProcessStartError& e) {
        why = BoostService::_notStartedFailure(e.reason()).why;
    } catch (const std::exception& e) {
        // The request raises only when PowerShell cannot start: anything else is not claimed to be that.
        qDebug().noquote() << kTag << "restore point failed:" << e.what();
        why = QStringLiteral("erreur inattendue");
    }
    co_return BoostService::RestorePointOutcome{false, why};
}

// Why it was not created is Windows' answer (a refused prompt, System Restore off, one point a day),
// never a guess at missing rights.
QString restorePointText(const BoostService::RestorePointOutcome& outcome) {
    return outcome.created ? kRestorePointCreated
                           : QStringLiteral("Impossible de créer le point de restauration : ") + outcome.why;
}

// The environment's writes go through at once, so each of these is stored when it returns. The
// watchdog cannot read the settings: the install's flag tells it the same, for as long as the message
// waits, so that a restart meanwhile is told as the install's.
void _setPendingDriverRecoveryMessage(BoostScreenEnvironment& environment, const QString& text) {
    environment.setAppSetting(settings_keys::kDriverRecoveryPendingMessage, text);
    environment.setDriverInstallFlag(true);
}
// Undoes both writes of the function above, so that no message waits and the flag is down. The
// saved tab is a separate key, which _gpuFollowUp clears.
void _clearPendingDriverRecoveryMessage(BoostScreenEnvironment& environment) {
    environment.setAppSetting(settings_keys::kDriverRecoveryPendingMessage, QString());
    environment.setDriverInstallFlag(false);
}

// Holds the engine's "an install is under way" for one operation, on every way out of it. Once the
// engine is gone there is nothing to release.
class InstallClaim {
public:
    explicit InstallClaim(DriverInstallSession& session) : _session(&session) {
        _session->setInstallRunning(true);
    }
    ~InstallClaim() { release(); }
    // A copy would lower the flag a second time, possibly during an install that has started
    // since.
    InstallClaim(const InstallClaim&) = delete;
    InstallClaim& operator=(const InstallClaim&) = delete;
    void release() {
        if (_session) _session->setInstallRunning(false);
        // Forgetting the session makes a second call do nothing. Callers release early, before the
        // restart question; without this line the destructor would later lower a flag that another
        // install may have raised in the meantime.
        _session = nullptr;
    }

private:
    QPointer<DriverInstallSession> _session;
};

// Turns an exception from the installer into an ordinary failed result, so the row, the batch
// counters and the failure message follow the same path as for a failure the engine returned.
DriverInstallResult failedInstall(const QString& reason) {
    DriverInstallResult result;
    result.ok = false;
    result.needsReboot = false;
    result.message = QStringLiteral("Erreur durant l'installation : ") + reason;
    return result;
}

}  // namespace

DriversModule::DriversModule(const BoostModuleContext& context, DriverTabServices services,
                             DriverTabTimings timings, std::shared_ptr<DriverInstallWindow> window)
    : BoostTabModule(context),
      _services(std::move(services)),
      _timings(timings),
      _window(std::move(window)),
      _orbController(new QVariantAnimation(this)) {
    // One turn of the orb's ring; only an analysis runs it, looping.
    _orbController->setDuration(2100);
    _orbController->setStartValue(0.0);
    _orbController->setEndValue(1.0);
    // The install state lives in the shared session, not in this module, so its changes are passed
    // on as the module's own for the view to follow.
    connect(&installSession(), &DriverInstallSession::changed, this, &BoostTabModule::changed);
    shared<DriverInstallReport>().serve(
        this, [this](QString message) { return _showGpuInstallSuccessDialog(std::move(message)); });
}

QCoro::Task<> DriversModule::ensureLoaded(int) {
    // An empty list counts as not loaded yet. A failed read leaves it empty, so the next call
    // tries again, whereas warmUp reads the list every time.
    if (_installedDrivers.isEmpty()) co_await _loadDrivers();
}

QCoro::Task<> DriversModule::warmUp(int) {
    return _loadDrivers();
}

void DriversModule::screenClosing(int) {
    // Only the animation stops here; an analysis that is still running goes on until its own
    // checks end it.
    _orbController->stop();
}

DriversModule::~DriversModule() = default;

QWidget* DriversModule::buildTabView(int, QWidget* parent) {
    return new DriversTab(*this, parent);
}

DriverInstallSession& DriversModule::installSession() const {
    return session().get<DriverInstallSession>();
}

bool DriversModule::installRunning() const {
    return installSession().installRunning();
}

QVariantAnimation* DriversModule::orbController() const {
    return _orbController;
}

std::shared_ptr<DriverInstallWindow> DriversModule::installWindow() {
    // A window passed to the constructor is kept, which is how a test supplies its own. Otherwise
    // the Qt one is made at first use, when the host's widget is needed, and then reused.
    if (!_window) _window = makeQtDriverInstallWindow(&host().widget());
    return _window;
}

void DriversModule::_snack(const QString& message) {
    host().showMessage(message);
}

void DriversModule::startOrb() {
    if (QVariantAnimation* orb = orbController()) {
        // Stopping first makes a start during a running turn begin again from 0. A loop count of
        // -1 repeats the turn until stop() is called.
        orb->stop();
        orb->setLoopCount(-1);
        orb->start();
    }
}

void DriversModule::stopOrb() {
    if (QVariantAnimation* orb = orbController()) orb->stop();
}

// --- Loads and analysis ----------------------------------------------------------------------------

QCoro::Task<> DriversModule::_loadDrivers() {
    QPointer self(this);
    // The answer goes into a local first, because the module may be gone when the wait ends. If
    // the read raises, the previous list stays as it was and the exception reaches the caller.
    const QList<DriverInfo> drivers = co_await _services.getInstalledDrivers();
    if (!self) co_return;
    _installedDrivers = drivers;
    emit changed();
}

QCoro::Task<> DriversModule::_checkDriverUpdates() {
    QPointer self(this);
    // No wait separates this test from the line that sets the flag, so a second tap cannot slip in
    // and start a parallel scan.
    if (_driverAnalysisRunning) co_return;
    // The number identifies this run. If it is 4 and a cancel raises the counter to 5, the run
    // finds 5 instead of 4 after its next wait and ends without touching the newer state.
    const int generation = ++_driverAnalysisGeneration;
    startOrb();
    _driverAnalysisRunning = true;
    _driverAnalysisDone = false;
    _driverAnalysisFailed = false;
    _driverAnalysisUnread.clear();
    _showDriverAnalysisView = true;
    _driverAnalysisProgress = 0.05;
    _driverAnalysisStatus = QStringLiteral("Initialisation du scan...");
    _driverUpdates.clear();
    emit changed();

    // A cancel or a newer run took over, or the screen went: this run ends without a trace.
    const auto superseded = [&self, generation] {
        return !self || self->_driverAnalysisGeneration != generation;
    };
    QString failure;
    QString reason = QStringLiteral("une erreur inattendue l'a interrompue");
    try {
        co_await QCoro::sleepFor(_timings.analysisStart);
        if (superseded()) co_return;
        // The analysis reads the installed drivers itself and fails with them, so this refresh of the
        // tab's own list only logs its failure.
        fireAndForget(_loadDriversLogged(), kTag);

        // The engine holds this callback and may call it after a cancel or after the screen has
        // gone. It therefore carries its own guarded pointer and run number instead of relying on
        // the coroutine's locals.
        const DriverScannerService::ProgressCallback onProgress = [self, generation](const QString& text,
                                                                                     double fraction) {
            if (!self || self->_driverAnalysisGeneration != generation) return;
            self->_driverAnalysisProgress = fraction;
            self->_driverAnalysisStatus = text;
            emit self->changed();
        };
        const BoostService::DriverAnalysis found = co_await _services.checkAllDriverUpdates(onProgress);
        if (superseded()) co_return;
        _driverUpdates.clear();
        // Each row is copied into a shared object, so an install keeps its row alive even when a
        // later analysis clears the list.
        for (const DriverUpdateInfo& row : found.rows)
            _driverUpdates.append(std::make_shared<DriverUpdateInfo>(row));
        _driverAnalysisUnread = found.unreadSources;
        _driverAnalysisProgress = 1.0;
        // With three rows and one unread source, the full line is "3 mises à jour trouvées.
        // Analyse incomplète : 1 lecture(s) impossible(s)".
        _driverAnalysisStatus = driverAnalysisResultText(int(found.rows.size()));
        // The rows of the sources that answered are shown, never as the whole answer.
        if (!found.complete())
            _driverAnalysisStatus +=
                QStringLiteral(". ") + driverAnalysisIncompleteText(int(found.unreadSources.size()));
        // The run counts as finished before the short pause on the full ring. A cancel during that
        // pause does nothing, while a new analysis may start; the check after the pause then keeps
        // this run from hiding the new run's view.
        _driverAnalysisRunning = false;
        _driverAnalysisDone = true;
        emit changed();

        co_await QCoro::sleepFor(_timings.resultsShown);
        if (superseded()) co_return;
        _showDriverAnalysisView = false;
        stopOrb();
        emit changed();
        co_return;
    } catch (const ProcessStartError& e) {
        failure = QString::fromUtf8(e.what());
        reason = BoostService::_notStartedFailure(e.reason()).why;
    } catch (const BoostService::ReadingUnavailable& e) {
        // Its message is already the user's reason.
        failure = e.why();
        reason = e.why();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // A run that was cancelled or replaced must not report its failure over the state that
    // followed it.
    if (superseded()) co_return;
    qDebug().noquote() << kTag << "analysis failed:" << failure;
    _driverAnalysisRunning = false;
    _driverAnalysisDone = false;
    _driverAnalysisProgress = 0.0;
    // The user reads why in their words; the technical text went to the log.
    _driverAnalysisStatus = QStringLiteral("Échec de l'analyse : ") + reason;
    // Some reasons already end with a full stop, so one is added only where it is missing.
    if (!_driverAnalysisStatus.endsWith(QLatin1Char('.'))) _driverAnalysisStatus += QLatin1Char('.');
    _driverAnalysisFailed = true;
    _showDriverAnalysisView = true;
    stopOrb();
    emit changed();
}

QCoro::Task<> DriversModule::_loadDriversLogged() {
    try {
        co_await _loadDrivers();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "installed drivers unreadable:" << e.what();
    }
}

void DriversModule::_cancelDriverAnalysis() {
    if (!_driverAnalysisRunning) return;
    // Raising the number is what cancels: the scan itself is not interrupted, but its progress and
    // its result no longer match and are dropped. The state is reset here because the abandoned
    // run will not do it.
    ++_driverAnalysisGeneration;
    stopOrb();
    _driverAnalysisRunning = false;
    _driverAnalysisDone = false;
    _driverAnalysisProgress = 0.0;
    _driverAnalysisStatus = QStringLiteral("Analyse annulée");
    _showDriverAnalysisView = true;
    emit changed();
    _snack(QStringLiteral("Analyse annulée"));
}

// --- Questions -------------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> DriversModule::_askRestorePoint(int count, bool batch, QString name) {
    // The answer has three values: true creates a restore point first, false installs without one,
    // and no value means the question was dismissed, on which both callers give up the install.
    co_return co_await askDriverRestorePoint(&host().widget(), count, batch, std::move(name), accentColor());
}

QCoro::Task<> DriversModule::_promptRestartIfNeeded() {
    QPointer self(this);
    const bool restart = co_await askDriverRestart(&host().widget(), accentColor());
    if (!self || !restart) co_return;
    // Stays false when the request raises, so an exception and a refusal end in the same message.
    bool started = false;
    try {
        started = co_await _services.restartComputerNow();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "restart failed:" << e.what();
    }
    if (!self) co_return;
    _snack(started ? QStringLiteral("Redémarrage en cours...")
                   : QStringLiteral("Impossible de lancer le redémarrage automatique."));
}

QCoro::Task<> DriversModule::_showGpuInstallSuccessDialog(QString message) {
    co_await showGpuInstallSuccess(&host().widget(), std::move(message));
}

// --- Installs --------------------------------------------------------------------------------------

QCoro::Task<> DriversModule::_createRestorePointNow() {
    QPointer self(this);
    _snack(QStringLiteral("Création du point de restauration..."));
    const BoostService::RestorePointOutcome outcome = co_await restorePointOutcome(
        _services.createRestorePoint, QStringLiteral("Point de restauration Vantrel"));
    if (!self) co_return;
    host().showOutcome(outcome.created, restorePointText(outcome));
}

QCoro::Task<> DriversModule::_installDriverUpdate(Row update) {
    QPointer self(this);
    if (!update || installRunning() || update->isInstalling) co_return;
    // Taken before the first question, so no other install can start while a dialog is open. Each
    // early return below gives it back through the destructor.
    InstallClaim claim(installSession());
    const std::optional<bool> answer = co_await _askRestorePoint(1, false, update->name);
    if (!self || !answer) co_return;

    // A check that raises leaves this false, which at worst shows a warning about a prompt that
    // does not come.
    bool admin = false;
    try {
        admin = co_await _services.isRunningAsAdmin();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "administrator check failed:" << e.what();
    }
    if (!self) co_return;
    if (!admin)
        _snack(
            QStringLiteral("Une demande administrateur Windows peut apparaître pour installer le driver."));

    if (*answer) {
        // The row is marked busy already for the restore point, since that can take a while and
        // the installer has not started yet. The install goes ahead whatever the outcome, which is
        // shown to the user.
        update->isInstalling = true;
        update->progressText = QStringLiteral("Création du point de restauration...");
        update->progress = 0.05;
        emit changed();
        const BoostService::RestorePointOutcome outcome = co_await restorePointOutcome(
            _services.createRestorePoint, QStringLiteral("Avant mise à jour driver - Vantrel"));
        if (!self) co_return;
        host().showOutcome(outcome.created, restorePointText(outcome));
    }

    const DriverInstallResult result = co_await _runDriverInstall(update, true);
    if (!self) co_return;
    // Released before the restart question, so an unanswered dialog does not keep the tab in its
    // installing state.
    claim.release();
    if (result.needsReboot) co_await _promptRestartIfNeeded();
}

QCoro::Task<> DriversModule::_installAllDriverUpdates() {
    QPointer self(this);
    if (_installingAllDrivers || installRunning()) co_return;
    QList<Row> pending;
    // as_const keeps the loop from detaching Qt's implicitly shared list. Rows still busy are left
    // out, including a graphics row whose follow-up has not run yet.
    for (const Row& row : std::as_const(_driverUpdates)) {
        if (!row->isInstalling && row->progressText != kInstalledText) pending.append(row);
    }
    pending = _prioritizeDriverInstallOrder(pending);
    if (pending.isEmpty()) {
        _snack(QStringLiteral("Aucun pilote installable en attente."));
        co_return;
    }
    InstallClaim claim(installSession());
    // Counted after the ordering step and fixed for the whole batch: the loop walks this private
    // list, so a change to the tab's own list does not alter what gets installed.
    const int total = int(pending.size());
    const std::optional<bool> answer = co_await _askRestorePoint(total, true, QString());
    if (!self || !answer) co_return;

    bool admin = false;
    try {
        admin = co_await _services.isRunningAsAdmin();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "administrator check failed:" << e.what();
    }
    if (!self) co_return;
    if (!admin)
        _snack(QStringLiteral(
            "Une demande administrateur Windows peut apparaître pendant l'installation des drivers."));

    if (*answer) {
        _snack(QStringLiteral("Création du point de restauration..."));
        const BoostService::RestorePointOutcome outcome = co_await restorePointOutcome(
            _services.createRestorePoint, QStringLiteral("Avant installation lot drivers - Vantrel"));
        if (!self) co_return;
        host().showOutcome(outcome.created, restorePointText(outcome));
    }

    _installingAllDrivers = true;
    _installAllDone = 0;
    _installAllTotal = total;
    emit changed();

    int successes = 0;
    int failures = 0;
    bool needsReboot = false;
    // One driver at a time, and a failure does not stop the rest. With results ok, failed, ok the
    // counters end at 2 and 1, and a single request for a reboot is enough to ask once at the end.
    for (int i = 0; i < total; ++i) {
        if (!self) co_return;
        const DriverInstallResult result = co_await _runDriverInstall(pending[i], false, total);
        if (!self) co_return;
        ++(result.ok ? successes : failures);
        needsReboot = needsReboot || result.needsReboot;
        _installAllDone = i + 1;
        emit changed();
    }

    _installingAllDrivers = false;
    _installAllDone = 0;
    _installAllTotal = 0;
    // The batch fields are reset and the claim released before the summary, so the view is idle
    // again when the message and the restart question appear.
    claim.release();
    emit changed();
    host().showOutcome(failures == 0, driverInstallSummaryText(successes, failures));
    if (needsReboot) co_await _promptRestartIfNeeded();
}

void DriversModule::_setFinalRowState(const Row& update, bool ok) {
    // Clearing this flag makes the row available again and also silences any timed progress text
    // that has yet to fire.
    update->isInstalling = false;
    update->progress = ok ? 1.0 : 0.0;
    update->progressText = ok ? kInstalledText : kFailedText;
    emit changed();
}

QCoro::Task<DriverInstallResult> DriversModule::_runDriverInstall(Row update, bool showSuccessSnack,
                                                                  int batchCount) {
    QPointer self(this);
    // What the run still needs once the screen has gone: the installer, the waits, the window, and the
    // engine's environment, which the engine's install session vouches for.
    BoostScreenEnvironment* const env = &environment();
    // Tells whether the engine still exists. The environment pointer above is plain and cannot
    // tell, so it is used after a wait only when this one is still set.
    const QPointer<DriverInstallSession> engine = &installSession();
    // Copied out of the module, as are the timings, because the install must finish and the window
    // must come back even if the module is destroyed during a wait.
    const auto install = _services.installDriverUpdate;
    const DriverTabTimings timings = _timings;
    const bool gpu = _isGpuDriverUpdate(*update);
    const QString successText = _driverRecoverySuccessMessage(batchCount, *update);
    const std::shared_ptr<DriverInstallWindow> window = gpu ? installWindow() : nullptr;

    // Stored before anything else, so an interface restarted by the display reset at any later moment
    // finds them.
    int gpuInstall = 0;
    if (gpu) {
        // The number tells this graphics install from later ones. In a batch, install 1 may still
        // await its follow-up when install 2 rewrites the recovery keys; install 1 then sees it is
        // not the latest and leaves them alone.
        gpuInstall = engine->beginGpuInstall();
        env->setAppSetting(settings_keys::kGpuRecoverySavedTab, host().currentTab());
        _setPendingDriverRecoveryMessage(*env, successText);
    }

    // Only the wording of the progress texts depends on this and on the source; the installer
    // receives the whole row in either case.
    const bool download = !update->updateIdOrUrl.isEmpty();
    const bool nvidia = update->source == QLatin1String("nvidia");
    update->isInstalling = true;
    update->progress = 0.2;
    update->progressText = download ? QStringLiteral("Téléchargement du package...")
                                    : QStringLiteral("Préparation de l'installation...");
    emit changed();

    // The installer reports nothing while it runs: timed texts show it is alive. They stop when it
    // returns, so a final row (or "Finalisation") is never overwritten.
    const auto staging = std::make_shared<bool>(true);
    const auto stage = [this, update, staging](double progress, QString text) {
        // The closure shares ownership of the row and of the staging switch. The module is covered
        // by the timer's context object: once it is destroyed, singleShot does not fire.
        return [this, update, staging, progress, text] {
            if (!*staging || !update->isInstalling) return;
            update->progress = progress;
            update->progressText = text;
            emit changed();
        };
    };
    // All three timers start now and are not chained. With the default timings they fire at 1, 2.5
    // and 4 seconds, so for a graphics driver the first text still shows before the window hides
    // at 1.2 seconds.
    QTimer::singleShot(timings.stageDownloading, this,
                       stage(0.4, download ? QStringLiteral("Téléchargement en cours...")
                                           : QStringLiteral("Installation en cours...")));
    QTimer::singleShot(timings.stageInstalling, this,
                       stage(0.65, nvidia ? QStringLiteral("Extraction et installation NVIDIA...")
                                          : QStringLiteral("Installation du pilote...")));
    QTimer::singleShot(
        timings.stageStillWorking, this,
        stage(0.85, nvidia ? QStringLiteral("Le package NVIDIA travaille encore en arrière-plan...")
                           : QStringLiteral("Installation toujours en cours...")));

    if (gpu) {
        // Raised before the window goes and lowered after the restore steps, even when one of
        // those steps raises.
        setDriverInstallActive(true);
        _snack(
            QStringLiteral("Installation GPU en cours — l'interface va se masquer momentanément et reviendra "
                           "automatiquement."));
        co_await QCoro::sleepFor(timings.beforeHide);
        if (engine) {
            // A window that cannot be hidden is no reason to give up the install, so the failure
            // is only logged.
            try {
                window->hide();
            } catch (...) {
                qDebug().noquote() << kTag << "window not hidden";
            }
        }
    }

    DriverInstallResult result;
    try {
        // The row is passed by value, so the progress texts written meanwhile do not reach the
        // installer's copy.
        result = co_await install(*update);
    } catch (const std::exception& e) {
        result = failedInstall(QString::fromUtf8(e.what()));
    } catch (...) {
        result = failedInstall(QStringLiteral("erreur inconnue"));
    }
    *staging = false;

    // A failed install must not be announced as a success by the next start, whether or not the screen
    // is still there to clear the keys later. Not once the engine is gone (nothing of it is left to
    // touch), nor when a newer graphics install wrote the keys since.
    if (gpu && !result.ok && engine && engine->isLatestGpuInstall(gpuInstall))
        _clearPendingDriverRecoveryMessage(*env);

    // Depends on the engine and not on the module, so the window comes back even if the screen
    // closed during the install. The engine is tested again after each wait because it may end in
    // between.
    if (gpu && engine) {
        try {
            co_await QCoro::sleepFor(timings.beforeRestore);
            if (engine) {
                window->show();
                window->focus();
                const QSize size = window->size();
                // A window 1200 wide goes to 1201 and back to 1200. The size is read after show(),
                // and the second call restores exactly that value.
                window->setSize(QSize(size.width() + 1, size.height()));
                co_await QCoro::sleepFor(timings.resizeNudge);
                if (engine) window->setSize(size);
            }
        } catch (...) {
            qDebug().noquote() << kTag << "window restore ended early";
        }
        // An engine that ended meanwhile lowered the flag itself.
        if (engine) setDriverInstallActive(false);
    }

    // The result is returned even without a module; the callers make the same test before they use
    // it.
    if (!self) co_return result;
    if (gpu) {
        // The bar is full but the row stays marked as installing until the follow-up, so neither
        // install path picks it up in between.
        update->progress = 1.0;
        update->progressText = QStringLiteral("Finalisation du pilote...");
        emit changed();
        // Not awaited, so a batch goes on to its next driver at once. The report for this row
        // comes later, possibly after the batch summary.
        fireAndForget(_gpuFollowUp(update, result, successText, gpuInstall), kTag);
        co_return result;
    }
    _setFinalRowState(update, result.ok);
    if (!result.ok) {
        host().showFailure(driverInstallFailureText(result));
    } else if (showSuccessSnack) {
        _snack(result.message.isEmpty() ? QStringLiteral("Driver mis à jour avec succès") : result.message);
    }
    co_return result;
}

QCoro::Task<> DriversModule::_gpuFollowUp(Row update, DriverInstallResult result, QString successText,
                                          int gpuInstall) {
    QPointer self(this);
    co_await QCoro::sleepFor(_timings.followUp);
    if (!self) co_return;
    // In a batch the next graphics install may have written the keys meanwhile: they are its own.
    if (installSession().isLatestGpuInstall(gpuInstall)) {
        _clearPendingDriverRecoveryMessage(environment());
        environment().setAppSetting(settings_keys::kGpuRecoverySavedTab, QVariant());
    }
    // Set before the dialog, which is awaited, so the row shows its result while the message is
    // still open.
    _setFinalRowState(update, result.ok);
    if (result.ok)
        co_await _showGpuInstallSuccessDialog(successText);
    else
        host().showFailure(driverInstallFailureText(result));
}

std::unique_ptr<BoostTabModule> makeDriversModule(const BoostModuleContext& context) {
    // Only the context is given; the services, timings and window take the constructor's defaults.
    return std::make_unique<DriversModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_drivers_module.cpp"
