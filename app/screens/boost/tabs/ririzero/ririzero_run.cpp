#include "app/screens/boost/tabs/ririzero/ririzero_run.h"

#include "app/common/async.h"
#include "app/common/byte_format.h"
#include "app/common/cause_text.h"
#include "app/common/iso_time.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/shared/timer_resolution_state.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/confirmed_parts.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/runner.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace vantrel::boosttabs {

namespace {

const char* const kRunTag = "[RirIzero]";

// The game keys whose settings the pre-run snapshot covers.
const QStringList& snapshotKeys() {
    static const QStringList k = {
        QStringLiteral("highPerf"),
        QStringLiteral("gameMode"),
        QStringLiteral("disableBgApps"),
        QStringLiteral("disableThrottling"),
        QStringLiteral("timerResolution"),
        QStringLiteral("visualPerf"),
        QStringLiteral("disableTransparency"),
        QStringLiteral("disableAnimations"),
        QStringLiteral("disableGameDvr"),
    };
    return k;
}

// The text of whatever a step raised, for its error line.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RirIzeroStepError& e) {
        return e.text();
    } catch (const BoostService::MaintenanceError& e) {
        return e.text();
    } catch (const BoostService::PsRunError& e) {
        return e.reason();
    } catch (const std::bad_function_call&) {
        return kModuleUnavailable;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

// Why the mode's backup cannot undo it, in the words of the backup's own failure.
QString backupFailureCause(const std::optional<BoostBackupEntry>& entry, const QString& error) {
    QString why;
    if (!error.trimmed().isEmpty())
        why = error.trimmed();
    else if (!entry)
        why = QStringLiteral("le stockage des sauvegardes n'a pas pu être ouvert");
    else
        why =
            QStringLiteral("rien n'a été enregistré") +
            (entry->unreadReason.trimmed().isEmpty() ? QString()
                                                     : QStringLiteral(" : ") + entry->unreadReason.trimmed());
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    return why;
}

// "text : reason" with why a tool run failed, else the text alone.
QString toolReason(const QString& text, const ToolRun& run) {
    return run.error.isEmpty() ? text : text + QStringLiteral(" : ") + run.error;
}

// The text of a step that ran unconfirmed; none for a success or a true failure.
std::optional<QString> unverifiedText(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const RirIzeroStepUnverified& e) {
        return e.text();
    } catch (...) {
        return std::nullopt;
    }
}

// The text of a step that changed only part of what it set out to; none otherwise.
std::optional<QString> partialText(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const RirIzeroStepPartial& e) {
        return e.text();
    } catch (...) {
        return std::nullopt;
    }
}

// A bundle of actions with none done is an error, with some refused a partial result; each names what
// failed (" : échec pour a, b"). Returns only when every action was done.
void requireEveryAction(const BoostService::UpkeepActions& actions, const QString& noneDone,
                        const QString& partly) {
    const QString failed = actions.failed.isEmpty() ? QString()
                                                    : QStringLiteral(" : échec pour ") +
                                                          actions.failed.join(QStringLiteral(" ; "));
    if (actions.done.isEmpty()) throw RirIzeroStepError(noneDone + failed);
    if (!actions.failed.isEmpty()) throw RirIzeroStepPartial(partly + failed);
}

template <typename F>
void requireOp(const F& op) {
    if (!op) throw RirIzeroStepError(kModuleUnavailable);
}

// --- The race of a step against its cancel watcher ---

struct StepRace {
    std::optional<QString> value;
    std::exception_ptr error;
    bool finished = false;
    bool abandoned = false;
    std::coroutine_handle<> waiter;
    void wake() {
        if (std::coroutine_handle<> h = std::exchange(waiter, {})) h.resume();
    }
};

// A plain pointer: the waiting frame owns the race (see BoundedWaitAwaiter).
struct StepRaceAwaiter {
    StepRace* race;
    bool await_ready() const noexcept { return race->finished || race->abandoned; }
    void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
    void await_resume() const noexcept {}
};

// Runs the step to its end; its outcome counts only while the run still waits for it.
QCoro::Task<> feedStep(std::function<QCoro::Task<QString>()> action, std::shared_ptr<StepRace> race) {
    try {
        if (!action) throw RirIzeroStepError(kModuleUnavailable);
        race->value = co_await action();
    } catch (...) {
        race->error = std::current_exception();
        if (race->abandoned)
            qDebug().noquote() << kRunTag << "abandoned step failed:" << errorText(race->error);
    }
    race->finished = true;
    if (!race->abandoned) race->wake();
}

// --- Step shapes ---

QCoro::Task<bool> confirmedAfter(QCoro::Task<> write) {
    co_await std::move(write);
    co_return true;
}

using BoolOp = std::function<QCoro::Task<bool>()>;

template <typename Setter, typename Arg>
BoolOp plainWrite(Setter set, Arg value) {
    if (!set) return {};
    return [set, value] { return confirmedAfter(set(value)); };
}

template <typename Setter, typename Arg>
BoolOp confirmedWrite(Setter set, Arg value) {
    if (!set) return {};
    return [set, value] { return set(value); };
}

// Reads the setting; reports `doneText` when it already is as wanted, else writes it. A write that
// Windows did not confirm is an error line, never a success.
QCoro::Task<QString> switchStep(BoolOp read, bool doneWhen, BoolOp write, QString doneText,
                                QString appliedText) {
    requireOp(read);
    requireOp(write);
    const bool now = co_await read();
    if (now == doneWhen) co_return doneText;
    bool written = false;
    try {
        written = co_await write();
    } catch (const BoostService::SettingWriteError& e) {
        // What Windows refused is named; a write that changed part of the setting is no ✓ either.
        if (e.partial()) throw RirIzeroStepPartial(e.text());
        throw RirIzeroStepError(e.text());
    }
    if (!written) throw RirIzeroStepError(kActionDeclined);
    co_return appliedText;
}

QCoro::Task<QString> visualStep(RirIzeroServices::Op<int> read, RirIzeroServices::Op<void> write) {
    requireOp(read);
    requireOp(write);
    const int setting = co_await read();
    if (setting == 2) co_return QStringLiteral("Déjà appliqué");
    co_await write();
    co_return QStringLiteral("Effets visuels Windows allégés");
}

QCoro::Task<QString> powerPlanStep(RirIzeroServices::Op<QString> readName,
                                   RirIzeroServices::Op<BoostService::VantrelPlanResult> apply) {
    using Outcome = BoostService::VantrelPlanResult::Outcome;
    requireOp(readName);
    requireOp(apply);
    // The plan before is only for the wording: one that could not be read is not the product's.
    const QString before = (co_await settled(readName())).value_or(QString()).toLower();
    const BoostService::VantrelPlanResult result = co_await apply();
    switch (result.outcome) {
        case Outcome::Applied:
            co_return before.contains(QLatin1String("vantrel"))
                ? QStringLiteral("Plan Vantrel Performance corrigé")
                : QStringLiteral("Plan Vantrel Performance appliqué");
        case Outcome::Partial:
            throw RirIzeroStepPartial(result.message());
        case Outcome::Failed:
            throw RirIzeroStepError(result.message());
        case Outcome::Unconfirmed:
            break;
    }
    // Nothing said of the plan: nobody can say which plan is active now.
    throw RirIzeroStepUnverified(QStringLiteral("Plan non confirmé par Windows (vérification conseillée)"));
}

QCoro::Task<QString> countStep(RirIzeroServices::Op<int> op, QString suffix) {
    requireOp(op);
    const int n = co_await op();
    co_return QString::number(n) + suffix;
}

QCoro::Task<QString> fixedStep(RirIzeroServices::Op<void> op, QString text) {
    requireOp(op);
    co_await op();
    co_return text;
}

// An elevated tool's output, lower case, for its summary to be read: sfc writes UTF-16, so its NULs go
// before anything is matched. A run that did not succeed is an error whatever it printed.
QString toolOutput(const ToolRun& run) {
    if (!run.ok)
        throw RirIzeroStepError(
            run.error.isEmpty() ? kActionDeclined : toolReason(QStringLiteral("Action non appliquée"), run));
    QString output = run.output;
    output.remove(QChar(u'\0'));
    return output.trimmed().toLower();
}

}  // namespace

// --- Options ---

RirIzeroOptions defaultGameBoostOptions() {
    return {{QStringLiteral("highPerf"), true},
            {QStringLiteral("gameMode"), true},
            {QStringLiteral("disableBgApps"), true},
            {QStringLiteral("disableThrottling"), false},
            {QStringLiteral("timerResolution"), true},
            {QStringLiteral("visualPerf"), true},
            {QStringLiteral("disableTransparency"), true},
            {QStringLiteral("disableAnimations"), true},
            {QStringLiteral("disableGameDvr"), true},
            {QStringLiteral("enableMsiMode"), false},
            {QStringLiteral("disableCoreParking"), false}};
}

RirIzeroOptions defaultMaintenanceBoostOptions() {
    return {{QStringLiteral("privacyProtection"), true},   {QStringLiteral("junkCleanup"), true},
            {QStringLiteral("shortcutRepair"), true},      {QStringLiteral("registryCleanup"), false},
            {QStringLiteral("antivirusProtection"), true}, {QStringLiteral("firewallProtection"), true},
            {QStringLiteral("hardwareHealth"), false},     {QStringLiteral("softwareHealth"), true},
            {QStringLiteral("antispywareRemoval"), false}, {QStringLiteral("vulnerabilityFixes"), true},
            {QStringLiteral("diskCheck"), true},           {QStringLiteral("diskOptimization"), true},
            {QStringLiteral("emptyRecycleBin"), true},     {QStringLiteral("clearBrowserCaches"), false},
            {QStringLiteral("clearThumbnailCache"), true}, {QStringLiteral("flushDnsHealth"), true},
            {QStringLiteral("defenderQuickScan"), false},  {QStringLiteral("clearIconCache"), false}};
}

const QStringList& gameChecklistKeys() {
    static const QStringList k = {QStringLiteral("highPerf"),          QStringLiteral("gameMode"),
                                  QStringLiteral("disableBgApps"),     QStringLiteral("timerResolution"),
                                  QStringLiteral("visualPerf"),        QStringLiteral("disableTransparency"),
                                  QStringLiteral("disableAnimations"), QStringLiteral("disableGameDvr"),
                                  QStringLiteral("disableThrottling")};
    return k;
}

const QStringList& maintenanceChecklistKeys() {
    static const QStringList k = {QStringLiteral("privacyProtection"),   QStringLiteral("junkCleanup"),
                                  QStringLiteral("shortcutRepair"),      QStringLiteral("registryCleanup"),
                                  QStringLiteral("emptyRecycleBin"),     QStringLiteral("clearBrowserCaches"),
                                  QStringLiteral("clearThumbnailCache"), QStringLiteral("clearIconCache"),
                                  QStringLiteral("flushDnsHealth"),      QStringLiteral("diskOptimization"),
                                  QStringLiteral("antivirusProtection"), QStringLiteral("firewallProtection"),
                                  QStringLiteral("defenderQuickScan"),   QStringLiteral("hardwareHealth"),
                                  QStringLiteral("softwareHealth"),      QStringLiteral("antispywareRemoval"),
                                  QStringLiteral("vulnerabilityFixes"),  QStringLiteral("diskCheck")};
    return k;
}

// --- State ---

RirIzeroRun::RirIzeroRun() : _services(RirIzeroServices::live()) {}

RirIzeroRun::~RirIzeroRun() = default;

void RirIzeroRun::setMode(QString mode) {
    if (_mode == mode) return;
    _mode = std::move(mode);
    emit changed();
}

void RirIzeroRun::setShowResult(bool show) {
    if (_showResult == show) return;
    _showResult = show;
    emit changed();
}

void RirIzeroRun::setFocusKey(QString key) {
    if (_focusKey == key) return;
    _focusKey = std::move(key);
    emit changed();
}

void RirIzeroRun::setGameBoostSessionActive(bool active) {
    if (_gameBoostSessionActive == active) return;
    _gameBoostSessionActive = active;
    emit changed();
}

void RirIzeroRun::setGameBoostPermanentPending(bool pending) {
    if (_gameBoostPermanentPending == pending) return;
    _gameBoostPermanentPending = pending;
    emit changed();
}

void RirIzeroRun::clearLogsAndProgress() {
    _logs.clear();
    _progress = 0;
    emit logCleared();
    emit changed();
}

void RirIzeroRun::attach(RirIzeroScreenLink* link) {
    _links.removeAll(link);
    _links.append(link);
}

void RirIzeroRun::detach(RirIzeroScreenLink* link) {
    _links.removeAll(link);
}

void RirIzeroRun::log(QString text, bool ok, bool info) {
    _logs.append(RirIzeroLog{std::move(text), ok, info});
    emit logAppended(_logs.last());
}

void RirIzeroRun::setProgress(double progress) {
    _progress = progress;
    emit changed();
}

int RirIzeroRun::stepPercent(int index, int count) {
    if (count <= 0) return 0;
    return int(std::lround(double(index) / double(count) * 100.0));
}

// --- The run ---

void RirIzeroRun::_requestRirIzeroCancel() {
    if (!_running) return;
    _cancelRequested = true;
    emit changed();
    if (RirIzeroScreenLink* shown = link())
        shown->snack(QStringLiteral("Arrêt en cours — l'étape actuelle sera ignorée dans 2 s…"));
}

QCoro::Task<std::optional<QString>> RirIzeroRun::raceStep(RirIzeroStep step) {
    QPointer self(this);
    auto race = std::make_shared<StepRace>();
    fireAndForget(feedStep(step.action, race), kRunTag);
    if (!race->finished) {
        // The watcher: polls the cancel flag; once it is set, gives the step its grace, then abandons it.
        // It dies with the run, and stops as soon as its step has ended.
        auto* watcher = new QTimer(this);
        watcher->setInterval(_timings.cancelPoll);
        const int gracePolls = _timings.cancelGracePolls;
        auto polls = std::make_shared<int>(-1);
        connect(watcher, &QTimer::timeout, this, [this, watcher, race, polls, gracePolls] {
            if (race->finished) {
                watcher->stop();
                return;
            }
            if (*polls < 0) {
                if (_cancelRequested) *polls = 0;
                return;
            }
            if (++*polls < gracePolls) return;
            watcher->stop();
            race->abandoned = true;
            race->wake();
        });
        watcher->start();
        co_await StepRaceAwaiter{race.get()};
        if (!self) co_return std::nullopt;
        delete watcher;
    }
    if (!race->finished) co_return std::nullopt;
    if (race->error) std::rethrow_exception(race->error);
    co_return race->value;
}

QCoro::Task<> RirIzeroRun::_runRirIzero(RirIzeroOptions enabled) {
    QPointer self(this);
    if (_running) co_return;
    _running = true;
    _showResult = false;
    _progress = 0;
    _logs.clear();
    _freedBytes = 0;
    _cancelRequested = false;
    emit logCleared();
    emit changed();

    // A check that could not be made is said as such: the run goes on as if not elevated, but does not
    // tell the user they are not an administrator.
    std::optional<bool> admin;
    try {
        if (_services.isRunningAsAdmin) admin = co_await _services.isRunningAsAdmin();
    } catch (...) {
        admin.reset();
    }
    if (!self) co_return;
    if (!admin)
        log(QStringLiteral("Droits administrateur non vérifiés : certaines étapes Windows peuvent être "
                           "ignorées."),
            false, true);
    else if (!*admin)
        log(QStringLiteral("Mode non administrateur : certaines étapes Windows peuvent être ignorées."),
            false, true);

    // What runs is what the user ticked: every step has its tile, and a ticked one is never skipped.
    QList<RirIzeroStep> steps;
    for (const RirIzeroStep& step : _buildRirIzeroSteps()) {
        if (enabled.value(step.key, false)) steps << step;
    }
    const int n = int(steps.size());
    if (n == 0) {
        _running = false;
        emit changed();
        if (RirIzeroScreenLink* shown = link()) shown->snack(QStringLiteral("Aucune étape sélectionnée."));
        co_return;
    }

    QStringList keys;
    for (const RirIzeroStep& step : steps) keys << step.key;
    co_await _backupRirIzeroSettings(keys);
    if (!self) co_return;
    if (_snapshot) log(QStringLiteral("Sauvegarde Rir Izero créée"), false, true);

    int attempted = 0;
    int confirmed = 0;
    int unverified = 0;
    int partial = 0;
    for (int i = 0; i < n; ++i) {
        if (_cancelRequested) {
            log(QStringLiteral("Interruption demandée — étapes restantes ignorées."), false, true);
            break;
        }
        const RirIzeroStep& step = steps[i];
        log(QStringLiteral("[%1/%2]  %3  (%4%)").arg(i + 1).arg(n).arg(step.label).arg(stepPercent(i, n)),
            false, true);
        std::optional<QString> result;
        std::exception_ptr failure;
        try {
            result = co_await raceStep(step);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        ++attempted;
        if (const std::optional<QString> doubt = unverifiedText(failure)) {
            ++unverified;
            log(QStringLiteral("  ⚠ ") + *doubt, false, true);
        } else if (const std::optional<QString> part = partialText(failure)) {
            ++partial;
            log(QStringLiteral("  ✗ ") + *part, false, false);
        } else if (failure) {
            log(QStringLiteral("  ✗ Erreur : ") + errorText(failure), false, false);
        } else if (!result) {
            --attempted;
            log(QStringLiteral("  ⚠ Étape ignorée (arrêt demandé)"), false, true);
            setProgress(double(i + 1) / n);
            break;
        } else {
            ++confirmed;
            log(QStringLiteral("  ✓ ") + *result, true, false);
        }
        setProgress(double(i + 1) / n);
    }

    const bool cancelled = _cancelRequested;
    const bool game = isGameBoostMode();
    _running = false;
    _showResult = !(game && _gameBoostPermanentPending);
    // A session is what "Arrêter le mode Jeu" undoes: it starts only when a step confirmed its change,
    // changed part of it, or ran without Windows saying whether it took (the way back then stays
    // offered). A run whose every step failed changed nothing and starts none.
    const bool changedSomething = confirmed > 0 || unverified > 0 || partial > 0;
    if (game && !cancelled) _gameBoostSessionActive = !_gameBoostPermanentPending && changedSomething;
    _cancelRequested = false;
    emit changed();

    if (RirIzeroScreenLink* shown = link()) {
        shown->reloadTweakTabs();
        const QString word = game ? QStringLiteral("Boost Jeu") : QStringLiteral("Entretien PC");
        QString text;
        if (cancelled) {
            text = word + QStringLiteral(" interrompu.");
        } else if (attempted > 0 && confirmed == 0) {
            text = word + QStringLiteral(" échoué : aucune étape n'a été confirmée.");
        } else {
            text = word + QStringLiteral(" terminé.");
            if (_freedBytes >= 1)
                text += QStringLiteral(" ") + formatBytes(_freedBytes) + QStringLiteral(" libérés.");
        }
        // "terminé" alone would read as all done: the steps Windows did not confirm are counted.
        if (confirmed > 0 && confirmed < attempted)
            text += QStringLiteral(" %1 étape(s) sur %2 non confirmée(s).")
                        .arg(attempted - confirmed)
                        .arg(attempted);
        shown->snack(text);
    }

    if (_gameBoostPermanentPending && !cancelled) {
        // Only what Windows confirmed stays in place: a partly confirmed run says how much.
        log(confirmed == attempted && confirmed > 0
                ? QStringLiteral(
                      "Mode permanent activé : ces optimisations resteront en place "
                      "jusqu'à votre prochain clic sur «\u00A0Désactiver le mode permanent\u00A0».")
            : confirmed > 0
                ? QStringLiteral(
                      "Mode permanent activé : %1 optimisation(s) sur %2 confirmée(s) resteront en "
                      "place jusqu'à votre prochain clic sur «\u00A0Désactiver le mode permanent\u00A0».")
                      .arg(confirmed)
                      .arg(attempted)
                : QStringLiteral("Mode permanent activé, mais aucune optimisation n'a été confirmée : "
                                 "«\u00A0Désactiver le mode permanent\u00A0» rétablit la sauvegarde."),
            false, true);
    }
    _gameBoostPermanentPending = false;
    emit changed();
}

// --- Snapshot ---

QCoro::Task<RirIzeroBackup> RirIzeroRun::_readRirIzeroSettings() {
    QPointer self(this);
    const RirIzeroServices ops = _services;
    requireOp(ops.getCurrentPowerPlanGuid);
    requireOp(ops.areWindowsTipsDisabled);
    requireOp(ops.isGameModeEnabled);
    requireOp(ops.areBackgroundAppsEnabled);
    requireOp(ops.isTransparencyEnabled);
    requireOp(ops.isAnimationEnabled);
    requireOp(ops.isNetworkThrottlingDisabled);
    requireOp(ops.getVisualEffectsSetting);
    requireOp(ops.isGameDvrEnabled);
    requireOp(ops.isDiagTrackEnabled);
    const std::optional<int> applied = link() ? link()->appliedTimerResolution() : std::nullopt;
    // All ten at once: each is its own PowerShell run.
    auto plan = settled(ops.getCurrentPowerPlanGuid());
    auto tips = ops.areWindowsTipsDisabled();
    auto gameMode = ops.isGameModeEnabled();
    auto bgApps = ops.areBackgroundAppsEnabled();
    auto transparency = ops.isTransparencyEnabled();
    auto animations = ops.isAnimationEnabled();
    auto throttling = ops.isNetworkThrottlingDisabled();
    auto visual = ops.getVisualEffectsSetting();
    auto dvr = ops.isGameDvrEnabled();
    auto diag = ops.isDiagTrackEnabled();
    RirIzeroBackup backup;
    // A plan that could not be read stays out of the snapshot (nothing to write back), and the others
    // are still kept.
    backup.powerPlanGuid = (co_await std::move(plan)).value_or(QString());
    backup.tipsDisabled = co_await std::move(tips);
    backup.gameModeEnabled = co_await std::move(gameMode);
    backup.backgroundAppsEnabled = co_await std::move(bgApps);
    backup.transparencyEnabled = co_await std::move(transparency);
    backup.animationsEnabled = co_await std::move(animations);
    backup.networkThrottlingDisabled = co_await std::move(throttling);
    backup.timerResolution = applied;
    backup.visualEffects = co_await std::move(visual);
    backup.gameDvrEnabled = co_await std::move(dvr);
    backup.diagTrackEnabled = co_await std::move(diag);
    co_return backup;
}

QCoro::Task<> RirIzeroRun::_backupRirIzeroSettings(QStringList keys) {
    QPointer self(this);
    bool game = false;
    for (const QString& key : keys) game = game || snapshotKeys().contains(key);
    if (!game) co_return;
    try {
        const RirIzeroBackup backup = co_await _readRirIzeroSettings();
        if (!self) co_return;
        _snapshot = backup;
        emit changed();
    } catch (...) {
        // The previous snapshot, if any, stays the one a stop writes back.
    }
}

// --- Steps ---

QList<RirIzeroStep> RirIzeroRun::_buildRirIzeroSteps() {
    return isGameBoostMode() ? _buildGameBoostSteps() : _buildMaintenanceBoostSteps();
}

QList<RirIzeroStep> RirIzeroRun::_buildGameBoostSteps() {
    const RirIzeroServices& o = _services;
    RirIzeroRun* self = this;
    auto sw = [](BoolOp read, bool doneWhen, BoolOp write, QString done, QString applied) {
        return [read, doneWhen, write, done, applied] {
            return switchStep(read, doneWhen, write, done, applied);
        };
    };
    return {
        {QStringLiteral("highPerf"), QStringLiteral("Activation du plan Vantrel Performance"),
         [a = o.getCurrentPowerPlan, b = o.setVantrelPerformancePlan] { return powerPlanStep(a, b); }},
        {QStringLiteral("gameMode"), QStringLiteral("Activation du mode Jeu"),
         sw(o.isGameModeEnabled, true, plainWrite(o.setGameMode, true), QStringLiteral("Déjà activé"),
            QStringLiteral("Game Mode activé"))},
        {QStringLiteral("disableBgApps"), QStringLiteral("Désactivation des applications en arrière-plan"),
         sw(o.areBackgroundAppsEnabled, false, plainWrite(o.setBackgroundApps, false),
            QStringLiteral("Déjà désactivé"), QStringLiteral("Applications en arrière-plan désactivées"))},
        {QStringLiteral("disableThrottling"), QStringLiteral("Désactivation du bridage réseau"),
         sw(o.isNetworkThrottlingDisabled, true, confirmedWrite(o.setNetworkThrottling, true),
            QStringLiteral("Déjà désactivé"), QStringLiteral("Throttling réseau désactivé"))},
        {QStringLiteral("timerResolution"), QStringLiteral("Activation du mode faible latence maximal"),
         [self] { return self->_runRirIzeroTimerResolution(); }},
        {QStringLiteral("visualPerf"), QStringLiteral("Profil visuel orienté performance"),
         [a = o.getVisualEffectsSetting, b = o.setVisualEffectsPerformance] { return visualStep(a, b); }},
        {QStringLiteral("disableTransparency"), QStringLiteral("Désactivation de la transparence Windows"),
         sw(o.isTransparencyEnabled, false, plainWrite(o.setTransparency, false),
            QStringLiteral("Déjà désactivée"), QStringLiteral("Transparence coupée"))},
        {QStringLiteral("disableAnimations"), QStringLiteral("Désactivation des animations système"),
         sw(o.isAnimationEnabled, false, plainWrite(o.setAnimation, false),
            QStringLiteral("Déjà désactivées"), QStringLiteral("Animations Windows coupées"))},
        {QStringLiteral("disableGameDvr"), QStringLiteral("Désactivation Xbox Game DVR"),
         sw(o.isGameDvrEnabled, false, plainWrite(o.setGameDvr, false), QStringLiteral("Déjà désactivé"),
            QStringLiteral("Xbox Game DVR désactivé"))},
        {QStringLiteral("enableMsiMode"), QStringLiteral("Activation MSI Mode GPU"),
         sw(o.isMsiModeEnabled, true, confirmedWrite(o.setMsiMode, true), QStringLiteral("Déjà actif"),
            QStringLiteral("MSI Mode GPU activé — reboot conseillé"))},
        {QStringLiteral("disableCoreParking"), QStringLiteral("Désactivation Core Parking CPU"),
         sw(o.isCoreParkingEnabled, false, confirmedWrite(o.setCoreParking, false),
            QStringLiteral("Déjà désactivé"),
            QStringLiteral("Core Parking désactivé — tous les cœurs actifs"))},
    };
}

QList<RirIzeroStep> RirIzeroRun::_buildMaintenanceBoostSteps() {
    const RirIzeroServices& o = _services;
    RirIzeroRun* self = this;
    return {
        {QStringLiteral("privacyProtection"), QStringLiteral("Protection de la vie privée"),
         [self] { return self->_runPrivacyProtection(); }},
        {QStringLiteral("junkCleanup"), QStringLiteral("Nettoyage des fichiers inutiles"),
         [self, op = o.cleanMaintenanceJunk] {
             return self->freedStep(op, QStringLiteral("Rien libéré : aucun fichier temporaire à supprimer"),
                                    QStringLiteral(" libérés"));
         }},
        {QStringLiteral("shortcutRepair"), QStringLiteral("Réparation des raccourcis"),
         [op = o.repairBrokenShortcuts] {
             return countStep(op, QStringLiteral(" raccourci(s) invalide(s) nettoyé(s)"));
         }},
        {QStringLiteral("registryCleanup"), QStringLiteral("Nettoyage du cache Windows Update"),
         [self] { return self->_runUpdateCacheCleanup(); }},
        {QStringLiteral("antivirusProtection"), QStringLiteral("Protection antivirus"),
         [self] { return self->_runAntivirusProtection(); }},
        {QStringLiteral("firewallProtection"), QStringLiteral("Pare-feu"),
         [self] { return self->_runFirewallProtection(); }},
        {QStringLiteral("hardwareHealth"), QStringLiteral("Contrôle thermique"),
         [self] { return self->_runHardwareHealthCheck(); }},
        {QStringLiteral("softwareHealth"), QStringLiteral("Santé logicielle"),
         [self] { return self->_runSoftwareHealthAudit(); }},
        {QStringLiteral("antispywareRemoval"), QStringLiteral("Durcissement sécurité"),
         [self] { return self->_runSecurityHardening(); }},
        {QStringLiteral("vulnerabilityFixes"), QStringLiteral("Correction des vulnérabilités"),
         [self] { return self->_runVulnerabilityFixes(); }},
        {QStringLiteral("diskCheck"), QStringLiteral("Vérification du disque"),
         [self] { return self->_runDiskCheck(); }},
        {QStringLiteral("diskOptimization"), QStringLiteral("Optimisation du/des disque(s)"),
         [self] { return self->_runDiskOptimization(); }},
        {QStringLiteral("emptyRecycleBin"), QStringLiteral("Vidage de la corbeille"),
         [self, op = o.emptyRecycleBin] {
             return self->freedStep(op, QStringLiteral("Corbeille déjà vide"),
                                    QStringLiteral(" libérés (corbeille)"));
         }},
        {QStringLiteral("clearBrowserCaches"), QStringLiteral("Nettoyage des caches navigateurs"),
         [self, op = o.clearBrowserCaches] {
             return self->freedStep(op, QStringLiteral("Caches navigateurs déjà propres"),
                                    QStringLiteral(" libérés (navigateurs)"));
         }},
        {QStringLiteral("clearThumbnailCache"), QStringLiteral("Nettoyage du cache des miniatures"),
         [self, op = o.clearThumbnailCache] {
             return self->freedStep(op, QStringLiteral("Cache miniatures déjà propre"),
                                    QStringLiteral(" libérés (miniatures)"));
         }},
        {QStringLiteral("flushDnsHealth"), QStringLiteral("Vidage du cache DNS"),
         [op = o.flushDns] { return fixedStep(op, QStringLiteral("Cache DNS vidé")); }},
        {QStringLiteral("defenderQuickScan"), QStringLiteral("Analyse rapide Windows Defender"),
         [self] { return self->_runDefenderQuickScan(); }},
        {QStringLiteral("clearIconCache"), QStringLiteral("Reconstruction du cache des icônes"),
         // ie4uinit -show only asks Windows to rebuild the cache: its exit code confirms the request, not
         // a purge, nor when the rebuild is done.
         [op = o.clearIconCache] {
             return fixedStep(op, QStringLiteral("Reconstruction du cache des icônes demandée à Windows"));
         }},
    };
}

QCoro::Task<QString> RirIzeroRun::freedStep(std::function<QCoro::Task<BoostResult>()> op, QString emptyText,
                                            QString suffix) {
    QPointer self(this);
    requireOp(op);
    const BoostResult result = co_await op();
    const qint64 freed = std::max<qint64>(0, result.freedBytes);
    if (self) {
        _freedBytes += freed;
        emit changed();
    }
    // What a failed part holds is still there: the step freed what it says, but is not confirmed. Each
    // part carries its cause, itself a list at times, so the parts are set apart by semicolons.
    if (!result.failedParts.isEmpty()) {
        const QString failed = result.failedParts.join(QStringLiteral(" ; "));
        // A figure only for bytes measured as gone: a 0 beside a failure would read as a reading.
        if (freed < 1) throw RirIzeroStepError(failed);
        throw RirIzeroStepUnverified(BoostResult{freed, {}, result.partial}.freedText() + suffix +
                                     QStringLiteral(" — en échec : ") + failed);
    }
    // Nothing measured is not "already clean": the cleaner could not say what it freed.
    if (freed < 1 && result.partial) co_return QStringLiteral("Fait — espace libéré non mesuré");
    if (freed < 1 && !emptyText.isEmpty()) co_return emptyText;
    co_return BoostResult{freed, {}, result.partial}.freedText() + suffix;
}

QCoro::Task<QString> RirIzeroRun::_runPrivacyProtection() {
    const RirIzeroServices::Op<BoostService::UpkeepActions> op = _services.applyPrivacyMaintenance;
    requireOp(op);
    const BoostService::UpkeepActions actions = co_await op();
    // None done is a failure, not a sign that everything was already off; some refused is no ✓.
    requireEveryAction(actions, QStringLiteral("Aucun réglage de confidentialité n'a pu être ajusté"),
                       QStringLiteral("Protection de la vie privée partiellement appliquée"));
    co_return QString::number(actions.done.size()) + QStringLiteral(" réglage(s) de confidentialité ajustés");
}

QCoro::Task<QString> RirIzeroRun::_runUpdateCacheCleanup() {
    // A refused prompt raises from the cleaner: an error line, never "already clean".
    return freedStep(_services.clearUpdateCache, QStringLiteral("Cache Windows Update déjà propre"),
                     QStringLiteral(" libérés dans le cache Windows Update"));
}

QCoro::Task<QString> RirIzeroRun::_runAntivirusProtection() {
    const RirIzeroServices::Op<ToolRun> op = _services.updateDefenderSignatures;
    requireOp(op);
    const ToolRun run = co_await op();
    if (run.ok) co_return QStringLiteral("Signatures Defender mises à jour");
    // A failed or refused update, or an answer nobody can read: the signatures are as they were.
    throw RirIzeroStepError(toolReason(QStringLiteral("Signatures Defender non mises à jour"), run));
}

QCoro::Task<QString> RirIzeroRun::_runFirewallProtection() {
    const RirIzeroServices::Op<bool> read = _services.isWindowsFirewallEnabled;
    const RirIzeroServices::Op<bool> enable = _services.setWindowsFirewallEnabled;
    requireOp(read);
    requireOp(enable);
    // A state that could not be read is not "off": switching on does no harm, and only a reading
    // afterwards says the firewall is on.
    const std::optional<bool> wasOn = co_await settled(read());
    if (wasOn == true) co_return QStringLiteral("Pare-feu déjà actif");
    const bool written = co_await enable();
    std::exception_ptr unread;
    std::optional<bool> now;
    try {
        now = co_await read();
    } catch (...) {
        unread = std::current_exception();
    }
    if (now == true) co_return QStringLiteral("Pare-feu Windows activé");
    if (!now && written)
        throw RirIzeroStepUnverified(
            QStringLiteral("Pare-feu activé, état non relu par Windows (vérification conseillée)"));
    // Neither written nor read: what stopped the reading says more than a guess at a refusal.
    if (unread) throw RirIzeroStepError(QStringLiteral("Pare-feu non activé : ") + errorText(unread));
    throw RirIzeroStepError(kActionDeclined);
}

QCoro::Task<QString> RirIzeroRun::_runHardwareHealthCheck() {
    // Nothing is checked yet: a neutral line, not one of the steps the run confirmed.
    throw RirIzeroStepUnverified(QStringLiteral("Bientôt disponible"));
    co_return QString();
}

QCoro::Task<QString> RirIzeroRun::_runSoftwareHealthAudit() {
    const RirIzeroServices::Op<BoostService::DriverAnalysis> op = _services.checkAllDriverUpdates;
    const std::chrono::milliseconds limit = _timings.softwareHealthLimit;
    requireOp(op);
    const std::optional<BoostService::DriverAnalysis> analysis = co_await waitAtMost(op(), limit, kRunTag);
    // A review that did not end in time read nothing: it finds no "no update" either.
    if (!analysis)
        throw RirIzeroStepUnverified(QStringLiteral("Analyse des pilotes non terminée dans le délai"));
    const qsizetype count = analysis->rows.size();
    const QString found = count == 0 ? QStringLiteral("Aucune mise à jour pilote importante détectée")
                                     : QString::number(count) + QStringLiteral(" pilote(s) à revoir");
    if (!analysis->complete())
        throw RirIzeroStepUnverified(found + QStringLiteral(" — analyse incomplète : ") +
                                     QString::number(analysis->unreadSources.size()) +
                                     QStringLiteral(" lecture(s) impossible(s)"));
    co_return found;
}

QCoro::Task<QString> RirIzeroRun::_runSecurityHardening() {
    const RirIzeroServices::Op<BoostService::UpkeepActions> harden = _services.applySecurityHardening;
    const RirIzeroServices::Op<ToolRun> update = _services.updateDefenderSignatures;
    requireOp(harden);
    requireOp(update);
    const BoostService::UpkeepActions settings = co_await harden();
    BoostService::UpkeepActions actions = settings;
    const QString defender = QStringLiteral("signatures Defender");
    const ToolRun updated = co_await update();
    (updated.ok ? actions.done : actions.failed) << defender;
    // Nothing confirmed: nothing was hardened, whatever was in place before.
    requireEveryAction(actions, QStringLiteral("Aucun réglage de sécurité n'a pu être ajusté"),
                       QStringLiteral("Durcissement sécurité partiellement appliqué"));
    co_return QString::number(settings.done.size()) + QStringLiteral(" réglage(s) de sécurité ajustés");
}

QCoro::Task<QString> RirIzeroRun::_runVulnerabilityFixes() {
    const RirIzeroServices::Op<ToolRun> op = _services.runSystemFileRepair;
    requireOp(op);
    const QString output = toolOutput(co_await op());
    if (output.contains(QLatin1String("repaired")) || output.contains(QLatin1String("repare")))
        co_return QStringLiteral("Fichiers système vérifiés et réparations appliquées");
    // sfc's English summary reads "did not find any integrity violations".
    if (output.contains(QLatin1String("no integrity violations")) ||
        output.contains(QLatin1String("did not find any integrity violations")) ||
        output.contains(QLatin1String("aucune violation")))
        co_return QStringLiteral("Intégrité Windows correcte");
    co_return QStringLiteral("Vérification SFC terminée");
}

QCoro::Task<QString> RirIzeroRun::_runDiskCheck() {
    const RirIzeroServices::Op<ToolRun> op = _services.runDiskCheck;
    requireOp(op);
    const QString output = toolOutput(co_await op());
    if (output.contains(QLatin1String("no problems")) || output.contains(QStringLiteral("aucun problème")) ||
        output.contains(QLatin1String("found no problems")))
        co_return QStringLiteral("Aucune erreur disque détectée");
    co_return QStringLiteral("Vérification disque terminée");
}

QCoro::Task<QString> RirIzeroRun::_runDiskOptimization() {
    // A refused prompt raises from the operation: an error line, never "no fixed disk".
    const RirIzeroServices::Op<int> op = _services.optimizeAllDrives;
    requireOp(op);
    const int n = co_await op();
    if (n < 1) co_return QStringLiteral("Aucun disque fixe détecté");
    co_return QString::number(n) + QStringLiteral(" disque(s) optimisé(s)");
}

QCoro::Task<QString> RirIzeroRun::_runDefenderQuickScan() {
    const RirIzeroServices::Op<ToolRun> op = _services.runDefenderQuickScan;
    requireOp(op);
    const ToolRun run = co_await op();
    if (run.ok) co_return QStringLiteral("Analyse rapide terminée");
    // Without an answer the scan may or may not have run.
    if (run.error.isEmpty()) throw RirIzeroStepUnverified(QStringLiteral("Analyse non vérifiée"));
    throw RirIzeroStepError(toolReason(QStringLiteral("Analyse non disponible"), run));
}

QCoro::Task<QString> RirIzeroRun::_runRirIzeroTimerResolution() {
    QPointer self(this);
    const RirIzeroServices ops = _services;
    requireOp(ops.requestTimerResolutionPersistent);
    requireOp(ops.saveTimerResolutionPref);
    // Without the companion nothing holds a period past the PowerShell request that set it: that is the
    // cause to name, not a guess between it and the system.
    const bool installed = ops.timerCompanionInstalled && ops.timerCompanionInstalled();
    const QString missingCompanion =
        QStringLiteral("timer_boost\\VantrelTimerBoost.exe n'est pas fourni avec cette version de Vantrel");
    // The screen's reading when it has both bounds; else a fresh one, whose failure says why.
    std::optional<TimerResolutionInfo> info = link() ? link()->timerInfo() : std::nullopt;
    QString unread;
    if (!info || !info->isAvailable()) {
        requireOp(ops.readTimerResolution);
        const BoostService::TimerAttempt reading = co_await ops.readTimerResolution();
        if (!self) co_return QString();
        info = reading.reading;
        unread = reading.failure;
    }
    // Bounds of 0 are a reading that failed: nothing was lowered, so the step failed.
    if (!info || !info->isAvailable())
        throw RirIzeroStepError(
            QStringLiteral("Faible latence indisponible : la résolution du minuteur système n'a pas pu être "
                           "lue") +
            causeAfter(unread) + (installed ? QString() : QStringLiteral(" ; ") + missingCompanion));

    const int target = _timerResolutionReducedTarget(*info);
    const BoostService::TimerAttempt request = co_await ops.requestTimerResolutionPersistent(target);
    const std::optional<TimerResolutionInfo> result = request.reading;
    if (!result && !installed)
        throw RirIzeroStepError(QStringLiteral("Timer équilibré indisponible : ") + missingCompanion +
                                QStringLiteral(", et Windows n'a pas confirmé la résolution demandée") +
                                causeAfter(request.failure));
    if (!result)
        throw RirIzeroStepError(
            QStringLiteral("Timer équilibré indisponible : VantrelTimerBoost.exe n'a pas confirmé la "
                           "résolution demandée") +
            causeAfter(request.failure));
    // Without the companion the one-shot request ended with its PowerShell process: nothing holds.
    const bool companion = ops.isTimerBoostActive && ops.isTimerBoostActive();
    if (!companion && !installed)
        throw RirIzeroStepError(QStringLiteral("Timer équilibré indisponible : ") + missingCompanion +
                                QStringLiteral(" (sans lui, la résolution ne tient pas)"));
    if (!companion)
        throw RirIzeroStepError(
            QStringLiteral("Timer équilibré indisponible : VantrelTimerBoost.exe s'est arrêté, la résolution "
                           "ne tient pas"));

    const bool permanent = self && _gameBoostPermanentPending;
    co_await ops.saveTimerResolutionPref(target, permanent);
    // The period comes back after a restart only when the program starts at logon.
    bool atLogon = true;
    if (permanent && ops.enableStartAtLogon) atLogon = co_await ops.enableStartAtLogon();
    if (self) {
        if (RirIzeroScreenLink* shown = link()) {
            shown->setTimerInfo(result);
            shown->setAppliedTimerResolution(target);
        }
    }

    const int achieved = result->current;
    const QString m = TimerResolutionInfo::formatMs(achieved / 10000.0);
    if (!atLogon)
        throw RirIzeroStepPartial(
            QStringLiteral("Timer ") + m +
            QStringLiteral(" actif — non rétabli au redémarrage : lancement avec Windows refusé"));
    if (std::abs(achieved - target) <= 1)
        co_return QStringLiteral("Latence équilibrée à ") + m +
            QStringLiteral(" — actif tant que Vantrel est ouvert");
    if (result->globalTimerActive != false)
        co_return QStringLiteral("Timer ") + m + QStringLiteral(" actif — limite matérielle pour ce CPU");
    co_return QStringLiteral("Timer ") + m +
        QStringLiteral(" actif — redémarre le PC une fois pour stabiliser ") +
        TimerResolutionInfo::formatMs(target / 10000.0);
}

QCoro::Task<bool> RirIzeroRun::_restoreNormalPowerPlanIfVantrelActive() {
    co_return co_await _leaveVantrelPowerPlan() == PlanRestore::Switched;
}

QCoro::Task<RirIzeroRun::PlanRestore> RirIzeroRun::_leaveVantrelPowerPlan() {
    QPointer self(this);
    const RirIzeroServices ops = _services;
    try {
        requireOp(ops.getCurrentPowerPlan);
        requireOp(ops.setBalancedPlan);
        const QString name = co_await ops.getCurrentPowerPlan();
        // Nothing read is no plan known, not a plan that needed nothing.
        if (name.trimmed().isEmpty()) co_return PlanRestore::Unknown;
        if (!name.toLower().contains(QLatin1String("vantrel"))) co_return PlanRestore::NotNeeded;
        co_await ops.setBalancedPlan();
        // The plan shown is the one read now; when none can be read, the screen says why.
        const Attempt<QString> read = co_await attempted(ops.getCurrentPowerPlan());
        if (self) {
            if (RirIzeroScreenLink* shown = link()) {
                if (read.value)
                    shown->setCurrentPowerPlan(*read.value);
                else
                    shown->setPowerPlanUnread(read.failure);
            }
        }
        const QString now = read.value.value_or(QString());
        if (now.trimmed().isEmpty() || now.toLower().contains(QLatin1String("vantrel")))
            co_return PlanRestore::Unknown;
        co_return PlanRestore::Switched;
    } catch (...) {
        co_return PlanRestore::Unknown;
    }
}

// --- The permanent Game Boost ---

void RirIzeroRun::setPermanentBusy(bool busy) {
    if (_permanentBusy == busy) return;
    _permanentBusy = busy;
    emit changed();
}

void RirIzeroRun::endGameBoostStates() {
    setGameBoostSessionActive(false);
    setShowResult(false);
    if (RirIzeroScreenLink* shown = link()) shown->setAppliedTimerResolution(std::nullopt);
}

QCoro::Task<bool> RirIzeroRun::_activateGameBoostPermanent(RirIzeroOptions enabled) {
    QPointer self(this);
    BoostScreenEnvironment* record = _permanentRecord;
    if (_running || _permanentBusy || !record) co_return false;
    setPermanentBusy(true);
    if (RirIzeroScreenLink* shown = link())
        shown->snack(QStringLiteral("Création de la sauvegarde de baseline avant le mode permanent…"));
    const RirIzeroServices ops = _services;
    std::optional<BoostBackupEntry> entry;
    QString backupError;
    try {
        requireOp(ops.createBackup);
        const QString label = QStringLiteral("Avant mode permanent — Boost Jeu");
        const QString note = QStringLiteral(
            "Sauvegarde automatique avant activation du mode permanent. Sera restaurée "
            "automatiquement à la désactivation.");
        entry = co_await ops.createBackup(label, note);
    } catch (const std::exception& e) {
        entry.reset();
        backupError = QString::fromUtf8(e.what());
    } catch (...) {
        entry.reset();
        backupError = QStringLiteral("erreur inconnue");
    }
    if (!self) co_return false;
    // A backup that saved nothing could never undo the mode: the mode is not turned on. Nor is it when
    // a run started meanwhile: the mode would be recorded with none of its steps applied.
    QString refusal;
    if (!entry || entry->holdsNothing())
        refusal = QStringLiteral("Échec de la sauvegarde — mode permanent non activé : ") +
                  backupFailureCause(entry, backupError) + QLatin1Char('.');
    else if (_running)
        refusal = QStringLiteral("Une exécution est en cours — mode permanent non activé.");
    if (!refusal.isEmpty()) {
        setPermanentBusy(false);
        if (RirIzeroScreenLink* shown = link()) shown->snackFailure(refusal);
        co_return false;
    }
    co_await record->setGameBoostPermanent(true, entry->id, nowMicros());
    if (!self) co_return false;
    setPermanentBusy(false);
    if (_running) {
        // A run slipped in while the record was written: the record goes back to off.
        co_await record->setGameBoostPermanent(false, QString(), std::nullopt);
        if (!self) co_return false;
        if (RirIzeroScreenLink* shown = link())
            shown->snackFailure(QStringLiteral("Une exécution est en cours — mode permanent non activé."));
        co_return false;
    }
    // The run is the game one whatever the screens chose meanwhile; it marks itself running before
    // its first wait, so nothing can start between the record and the run.
    setMode(kGameMode);
    setGameBoostPermanentPending(true);
    fireAndForget(_runRirIzero(std::move(enabled)), kRunTag);
    co_return true;
}

QCoro::Task<RirIzeroRun::PlanRestore> RirIzeroRun::turnPermanentOff() {
    QPointer self(this);
    const RirIzeroServices ops = _services;
    if (_permanentRecord) co_await _permanentRecord->setGameBoostPermanent(false, QString(), std::nullopt);
    if (!self) co_return PlanRestore::Unknown;
    try {
        requireOp(ops.stopTimerResolutionPersistent);
        const TimerResolutionInfo reading = co_await ops.stopTimerResolutionPersistent();
        // The activation run saved its balanced period as permanent; a preference that still holds
        // exactly that would bring the boosted timer back at the next start.
        if (ops.loadTimerPref && ops.saveTimerResolutionPref && reading.isAvailable()) {
            const std::optional<std::pair<int, bool>> pref = co_await ops.loadTimerPref();
            if (pref && pref->second && pref->first == _timerResolutionReducedTarget(reading))
                co_await ops.saveTimerResolutionPref(std::nullopt, false);
        }
    } catch (...) {
        // The companion is stopped again by the next start's check; the mode is off either way.
    }
    if (!self) co_return PlanRestore::Unknown;
    co_return co_await _leaveVantrelPowerPlan();
}

QString RirIzeroRun::planRestoreText(PlanRestore plan) {
    if (plan == PlanRestore::Unknown)
        return QStringLiteral("Plan d'alimentation non vérifié : contrôlez-le dans l'onglet Performances.");
    return QStringLiteral("Plan normal restauré si nécessaire.");
}

QCoro::Task<> RirIzeroRun::_deactivateGameBoostPermanent() {
    QPointer self(this);
    BoostScreenEnvironment* record = _permanentRecord;
    if (_permanentBusy || !record) co_return;
    setPermanentBusy(true);
    const RirIzeroServices ops = _services;
    const QString id = record->gameBoostPermanentBackupId();
    QString message;
    // Anything but a mode turned off with its backup put back is shown as a failure.
    bool failed = true;
    if (id.isEmpty()) {
        // On, with no backup to undo it by: nobody can say what Windows still holds.
        co_await turnPermanentOff();
        if (!self) co_return;
        endGameBoostStates();
        message = QStringLiteral(
            "État du mode permanent inconnu : aucune sauvegarde ne lui est liée. Restaurez une sauvegarde "
            "depuis l'onglet Sauvegardes pour annuler ses réglages.");
    } else {
        std::exception_ptr failure;
        try {
            requireOp(ops.listBackups);
            requireOp(ops.restoreBackup);
            const QList<BoostBackupEntry> backups = co_await ops.listBackups();
            if (!self) co_return;
            std::optional<BoostBackupEntry> found;
            for (const BoostBackupEntry& entry : backups) {
                if (entry.id == id) {
                    found = entry;
                    break;
                }
            }
            if (!found) {
                const PlanRestore plan = co_await turnPermanentOff();
                if (!self) co_return;
                endGameBoostStates();
                // The mode ends, but what it changed stays as it is: no backup was put back.
                message = QStringLiteral(
                              "Mode permanent désactivé. Sauvegarde introuvable : ses réglages n'ont pas été "
                              "restaurés. ") +
                          planRestoreText(plan);
            } else {
                const RirIzeroRestoreReport report = co_await ops.restoreBackup(*found);
                if (!self) co_return;
                if (report.confirmed == 0 && report.failed > 0) {
                    // Nothing was put back (prompts declined): the mode stays on, so "Désactiver" can try
                    // again and the backup is not forgotten.
                    message = report.summary;
                } else {
                    co_await turnPermanentOff();
                    if (!self) co_return;
                    endGameBoostStates();
                    clearLogsAndProgress();
                    message = QStringLiteral("Mode permanent désactivé. ") + report.summary;
                    failed = report.failed > 0;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const QString text = errorText(failure);
            try {
                requireOp(ops.stopTimerResolutionPersistent);
                co_await ops.stopTimerResolutionPersistent();
            } catch (...) {
            }
            if (!self) co_return;
            co_await _leaveVantrelPowerPlan();
            if (!self) co_return;
            message = QStringLiteral("Erreur lors de la désactivation : ") + text;
        }
    }
    setPermanentBusy(false);
    if (RirIzeroScreenLink* shown = link()) failed ? shown->snackFailure(message) : shown->snack(message);
}

}  // namespace vantrel::boosttabs
