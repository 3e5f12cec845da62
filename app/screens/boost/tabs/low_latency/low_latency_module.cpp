/*
 * Drives the system timer's period through TimerEngine: it applies a finer period, goes back to
 * the default, restores a saved choice at start and looks after it on the periodic tick. Periods
 * are whole numbers of 100 ns; the reading, the wanted period and the busy flag live in the shared
 * TimerResolutionState. A mode takes a starting reading, raises the busy flag, asks the engine,
 * and records the wanted period once the companion holds it. The tick uses that wanted period to
 * decide whether to ask again, and the static rules turn reading and wanted period into a label
 * and a chip.
 */
#include "app/screens/boost/tabs/low_latency/low_latency_module.h"

#include "app/common/cause_text.h"
#include "app/screens/boost/shared/timer_resolution_state.h"
#include "app/screens/boost/tabs/low_latency/low_latency_tab.h"
#include "app/services/boost/timer_engine.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cstdlib>

namespace vantrel::boosttabs {

namespace {

const char* const kTag = "[TimerBoost]";

// Allows a difference of one 100 ns unit, so a rounded period still matches: 5000 and 5001 agree,
// 5000 and 5002 do not. The parameters are 64-bit so that the subtraction of two int periods
// cannot overflow.
bool within1(qint64 a, qint64 b) {
    return std::llabs(a - b) <= 1;
}

// Turns 0 and negative values into "no choice", so callers need to test just whether a value is
// there.
std::optional<int> wantedPeriod(std::optional<int> wanted) {
    return wanted && *wanted > 0 ? wanted : std::nullopt;
}

// Carries no full stop, because applyMode puts a prefix before it and may add a cause after it.
const QString kMissingCompanion =
    QStringLiteral("timer_boost\\VantrelTimerBoost.exe n'est pas fourni avec cette version de Vantrel");

// The companion's bounds with the period this screen asked for, as the tab shows while it holds.
TimerResolutionInfo holding(const TimerResolutionInfo& reply, int period) {
    // The period asked for replaces reply.current, which keeps the display steady when the system
    // rounds: for 5000 asked and 4999 answered, the tab shows 5000.
    return TimerResolutionInfo{reply.minimum, reply.maximum, period, std::nullopt};
}

}  // namespace

// The engine is kept by reference and not owned, so it has to outlive the module.
LowLatencyModule::LowLatencyModule(const BoostModuleContext& context, TimerEngine& timerEngine)
    : BoostTabModule(context), _timerEngine(timerEngine) {}

QWidget* LowLatencyModule::buildTabView(int, QWidget* parent) {
    return new LowLatencyTab(*this, parent);
}

TimerResolutionState& LowLatencyModule::timer() const {
    // Looked up through the module on each call, which is why the coroutines check self before
    // they use timer() after a wait.
    return shared<TimerResolutionState>();
}

bool LowLatencyModule::companionRunning() const {
    return _timerEngine.isTimerBoostActive();
}

// --- Rules -------------------------------------------------------------------------------------------------

bool LowLatencyModule::readingAvailable(const std::optional<TimerResolutionInfo>& info) {
    // A record can be present and still hold zero bounds, so testing the optional alone is not
    // enough. The label and chip rules rely on this test before they compare with the bounds.
    return info && info->minimum >= 1 && info->maximum > 0;
}

QString LowLatencyModule::_timerResolutionStatusLabel(const std::optional<TimerResolutionInfo>& info,
                                                      std::optional<int> wanted) {
    if (!readingAvailable(info)) return QStringLiteral("Indisponible");
    // With finest() at 5000 and coarsest() at 156250, a wanted 5000 gives "Boost activé", 10000
    // gives "Mode réduit" and 156250 gives "Par défaut". The reading's current period plays no
    // part here.
    if (const std::optional<int> w = wantedPeriod(wanted)) {
        if (within1(*w, info->finest())) return QStringLiteral("Boost activé");
        if (!within1(*w, info->coarsest())) return QStringLiteral("Mode réduit");
        return QStringLiteral("Par défaut");
    }
    // Without a wanted period the current reading decides, and the wording differs because the
    // period did not come from a choice recorded here.
    if (info->isBoosted()) return QStringLiteral("Boost détecté");
    if (!info->isDefaultLike()) return QStringLiteral("Personnalisé");
    return QStringLiteral("Par défaut");
}

QString LowLatencyModule::_timerResolutionActiveMode(const std::optional<TimerResolutionInfo>& info,
                                                     std::optional<int> wanted) {
    if (!readingAvailable(info)) return QStringLiteral("none");
    // One value is compared throughout: the wanted period when there is one, else the current one.
    // A wanted 5000 is judged as 5000 even while the reading says 10000.
    const int compared = wantedPeriod(wanted).value_or(info->current);
    if (within1(compared, info->finest())) return QStringLiteral("boost");
    // Tested after the finest period, so a reduced target within one unit of it marks "boost" and
    // not "balanced".
    if (within1(compared, _timerResolutionReducedTarget(*info))) return QStringLiteral("balanced");
    if (!within1(compared, info->coarsest())) return QStringLiteral("custom");
    return QStringLiteral("default");
}

bool LowLatencyModule::showsRestartNotice(const std::optional<TimerResolutionInfo>& info,
                                          bool companionRunning) {
    // 10000 units of 100 ns make 1 ms, so a current period of 10000 brings the notice and 9999
    // does not.
    return companionRunning && info && info->globalTimerActive == false && info->current >= 10000;
}

// --- Modes -------------------------------------------------------------------------------------------------

QCoro::Task<std::optional<BoostService::TimerAttempt>> LowLatencyModule::startingReading() {
    QPointer<LowLatencyModule> self(this);
    const std::optional<TimerResolutionInfo> shown = timer().timerInfo();
    // A usable reading already on screen is returned without asking the engine, so the mode starts
    // with no wait.
    if (readingAvailable(shown)) co_return BoostService::TimerAttempt{shown};
    BoostService::TimerAttempt fresh = co_await _timerEngine.readTimerResolution();
    // An empty return means the module is gone. A timer that could not be read comes back as an
    // attempt without a reading, so the callers can stay silent in the first case and report the
    // second.
    if (!self) co_return std::nullopt;
    // Bounds of 0 are no reading of the timer.
    if (!readingAvailable(fresh.reading)) fresh.reading.reset();
    // The tab shows what this reading found, or why it found nothing.
    if (fresh.reading)
        timer().setTimerInfo(fresh.reading);
    else
        timer().setTimerUnread(fresh.failure);
    co_return fresh;
}

QString LowLatencyModule::unreadCause(const QString& failure) {
    // Starts in lower case because the callers put their own failure prefix in front.
    return QStringLiteral("la résolution du minuteur système n'a pas pu être lue") + causeAfter(failure);
}

QCoro::Task<> LowLatencyModule::_applyTimerResolutionBoost() {
    co_await applyMode(Mode::Boost);
}

QCoro::Task<> LowLatencyModule::_applyTimerResolutionBalanced() {
    // A second name for the same mode: both end in applyMode with Mode::Balanced.
    co_await _applyTimerResolutionReduced();
}

QCoro::Task<> LowLatencyModule::_applyTimerResolutionReduced() {
    co_await applyMode(Mode::Balanced);
}

QCoro::Task<> LowLatencyModule::applyMode(Mode mode) {
    QPointer<LowLatencyModule> self(this);
    if (timer().timerBusy()) co_return;
    const bool boost = mode == Mode::Boost;
    const QString failed = boost ? QStringLiteral("Impossible d'activer le mode faible latence : ")
                                 : QStringLiteral("Impossible d'appliquer la faible latence équilibrée : ");
    const std::optional<BoostService::TimerAttempt> reading = co_await startingReading();
    // The busy flag was still down during the wait, so another flow may have raised it and it is
    // tested again. No wait follows before setTimerBusy(true), so two modes on the same thread
    // cannot both get through.
    if (!self || !reading || timer().timerBusy()) co_return;
    if (!reading->reading) {
        host().showFailure(failed + unreadCause(reading->failure));
        co_return;
    }
    // Refers into the attempt kept in this coroutine's frame, so it stays valid across the waits
    // below even if the shared state gets a new reading.
    const TimerResolutionInfo& info = *reading->reading;
    const int target = boost ? info.finest() : _timerResolutionReducedTarget(info);
    timer().setTimerBusy(true);
    try {
        const BoostService::TimerAttempt request =
            co_await _timerEngine.requestTimerResolutionPersistent(target);
        if (!self) co_return;
        const std::optional<TimerResolutionInfo>& result = request.reading;
        // Without the companion the request ended with the PowerShell process that made it: nothing
        // holds, so nothing is saved and no logon task is asked for.
        if (!result || !_timerEngine.isTimerBoostActive()) {
            // The cause: the companion missing from this version, or the one there not holding it, with
            // the engine's words for a request that gave nothing (the companion's start error, its exit
            // code or refusal, the one-shot request's error).
            const bool installed = _timerEngine.timerCompanionInstalled();
            // Traced: companion installed and period confirmed but no longer active picks the last
            // text; companion absent with the period confirmed picks kMissingCompanion alone.
            const QString why =
                !installed && !result
                    ? kMissingCompanion +
                          QStringLiteral(", et Windows n'a pas confirmé la résolution demandée") +
                          causeAfter(request.failure)
                : !installed ? kMissingCompanion
                : !result ? QStringLiteral("VantrelTimerBoost.exe n'a pas confirmé la résolution demandée") +
                                causeAfter(request.failure)
                          : QStringLiteral("VantrelTimerBoost.exe s'est arrêté, la résolution ne tient pas");
            host().showFailure(failed + why);
        } else {
            co_await _timerEngine.saveTimerResolutionPref(target, true);
            if (!self) co_return;
            // The choice is applied again after a restart only when the program starts at logon.
            const bool atLogon = co_await _timerEngine.enableStartAtLogon();
            if (!self) co_return;
            timer().setTimerInfo(result);
            // Recording the wanted period is what lets the tick ask for it again if the companion
            // dies.
            timer().setTimerWanted100ns(target);
            // The message gives the period from the engine's answer, not the target. Dividing by
            // 10000.0 turns 100 ns units into milliseconds, so 5000 becomes 0.5.
            const QString applied = (boost ? QStringLiteral("Faible latence activée (")
                                           : QStringLiteral("Faible latence équilibrée activée (")) +
                                    TimerResolutionInfo::formatMs(result->current / 10000.0) +
                                    QStringLiteral(")");
            // A refused logon start does not undo the mode: the period stays held and saved, and
            // the text says both that it was applied and that it will not come back.
            if (atLogon)
                host().showMessage(applied);
            else
                host().showFailure(applied + QStringLiteral(" — non rétablie au redémarrage : lancement avec "
                                                            "Windows refusé."));
        }
    } catch (...) {
        // A flag left raised would make later modes and the tick return at once. The exception
        // then goes on to whoever awaits the mode.
        if (self) timer().setTimerBusy(false);
        throw;
    }
    // Reached whether the period was held or not; no wait has passed since the last check of self,
    // so none is needed here.
    timer().setTimerBusy(false);
}

QCoro::Task<> LowLatencyModule::_resetTimerResolutionDefault() {
    QPointer<LowLatencyModule> self(this);
    if (timer().timerBusy()) co_return;
    const std::optional<BoostService::TimerAttempt> reading = co_await startingReading();
    if (!self || !reading || timer().timerBusy()) co_return;
    // Without a usable reading nothing is stopped and the saved choice is left as it was.
    if (!reading->reading) {
        host().showFailure(QStringLiteral("Latence non remise au comportement par défaut : ") +
                           unreadCause(reading->failure));
        co_return;
    }
    timer().setTimerBusy(true);
    try {
        TimerResolutionInfo fresh = co_await _timerEngine.stopTimerResolutionPersistent();
        if (!self) co_return;
        // Done whether or not the stop reported a failure, and before the tab is updated.
        co_await _timerEngine.saveTimerResolutionPref(std::nullopt, false);
        if (!self) co_return;
        // The stop's own reading is the zero record when it failed, without a cause: a second reading
        // gives the period now in force, or why it cannot be read. The period shown before the reset
        // is no reading of after it.
        QString unread;
        if (!fresh.isAvailable()) {
            const BoostService::TimerAttempt again = co_await _timerEngine.readTimerResolution();
            if (!self) co_return;
            if (readingAvailable(again.reading)) {
                // The next line replaces the whole record, so the stop's failure text is carried
                // over by hand. Without that, a companion still running would be announced as a
                // successful reset.
                const QString stopFailure = fresh.stopFailure;
                fresh = *again.reading;
                fresh.stopFailure = stopFailure;
            } else {
                unread = again.failure;
            }
        }
        if (fresh.isAvailable())
            timer().setTimerInfo(fresh);
        else
            timer().setTimerUnread(unread);
        // With no wanted period the tick asks for nothing more and shows the plain reading, even
        // while a companion still runs.
        timer().setTimerWanted100ns(std::nullopt);
        // A companion left running still holds its period: the default is not back.
        if (!fresh.stopFailure.isEmpty())
            host().showFailure(QStringLiteral("Latence non remise au comportement par défaut : ") +
                               fresh.stopFailure);
        else if (!fresh.isAvailable())
            host().showFailure(
                QStringLiteral("Latence remise au comportement par défaut, mais la résolution du minuteur "
                               "système n'a pas pu être relue") +
                causeAfter(unread));
        else
            host().showMessage(QStringLiteral("Latence remise au comportement par défaut (") +
                               TimerResolutionInfo::formatMs(fresh.current / 10000.0) + QStringLiteral(")"));
    } catch (...) {
        if (self) timer().setTimerBusy(false);
        throw;
    }
    timer().setTimerBusy(false);
}

// --- Screen start and tick
// -----------------------------------------------------------------------------------

QCoro::Task<> LowLatencyModule::startWork(int) {
    return _restorePersistentTimerResolution();
}

QCoro::Task<> LowLatencyModule::refreshTick(int) {
    return _refreshTimerResolutionPeriodic();
}

// Runs without a request from the user, so what goes wrong is written to the log and not shown in
// the snackbar, and exceptions do not reach the screen's start.
QCoro::Task<> LowLatencyModule::_restorePersistentTimerResolution() {
    QPointer<LowLatencyModule> self(this);
    try {
        const std::optional<BoostService::TimerPref> pref = co_await _timerEngine.loadTimerPref();
        // Nothing is restored without a saved preference, with a period below 1, or when the
        // preference is not marked permanent.
        if (!self || !pref || pref->resolution100ns < 1 || !pref->permanent) co_return;
        const int saved = pref->resolution100ns;
        const std::optional<TimerResolutionInfo> result =
            co_await _timerEngine.setTimerResolutionPersistent(saved);
        // Only a period the companion holds is shown as the current one; otherwise the readings tell.
        if (!self || !result || !_timerEngine.isTimerBoostActive()) co_return;
        timer().setTimerInfo(holding(*result, saved));
        // Set only when the companion holds the period; from then on the tick renews it as it does
        // for a mode picked by hand.
        timer().setTimerWanted100ns(saved);
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "restore failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << kTag << "restore failed";
    }
}

QCoro::Task<> LowLatencyModule::_refreshTimerResolutionPeriodic() {
    QPointer<LowLatencyModule> self(this);
    // A mode under way will store its own result, so the tick steps aside and does not ask for the
    // former period meanwhile.
    if (timer().timerBusy()) co_return;
    const std::optional<int> wanted = wantedPeriod(timer().timerWanted100ns());
    if (!wanted || _timerEngine.isTimerBoostActive()) {
        // With nothing to renew, or the period held, the waits start from scratch, so the next
        // loss of the companion is answered on the first tick that sees it.
        _reassertWait = 0;
        _reassertBackoff = 0;
    } else if (_reassertWait > 0) {
        // Just the new request is held back: a waiting tick still goes on to the reading below.
        --_reassertWait;
    } else {
        // The companion died (or gave up restarting): ask for the period again.
        try {
            const BoostService::TimerAttempt request =
                co_await _timerEngine.requestTimerResolutionPersistent(*wanted);
            if (!self) co_return;
            if (request.reading && _timerEngine.isTimerBoostActive()) {
                _reassertBackoff = 0;
                timer().setTimerInfo(holding(*request.reading, *wanted));
                // The engine's answer serves as this tick's reading, so the timer is not read a
                // second time.
                co_return;
            }
            reassertFailed();
            // The reading below tells what is in force; the log keeps why the period was not held.
            if (!request.failure.isEmpty())
                qDebug().noquote() << kTag << "re-assert failed:" << request.failure;
        } catch (const std::exception& e) {
            // An exception counts as a failed request too, otherwise an engine that throws would
            // be asked again on the very next tick.
            if (self) reassertFailed();
            qDebug().noquote() << kTag << "re-assert failed:" << e.what();
            co_return;
        } catch (...) {
            if (self) reassertFailed();
            co_return;
        }
    }
    try {
        const BoostService::TimerAttempt read = co_await _timerEngine.readTimerResolution();
        if (!self) co_return;
        // A reading that failed is shown as such, with its cause, never as the period read before.
        if (!read.reading) {
            timer().setTimerUnread(read.failure);
            co_return;
        }
        TimerResolutionInfo reading = *read.reading;
        // Fetched again because the wanted period may have changed while the reading was awaited.
        const std::optional<int> now = wantedPeriod(timer().timerWanted100ns());
        // The wanted period is shown only while the companion is active. For a wanted 5000 and a
        // reading of 4999 the tab shows 5000; once the companion is gone it shows 4999.
        const int shown = now && _timerEngine.isTimerBoostActive() ? *now : reading.current;
        // When the two periods agree the record is kept as read, since holding() would drop its
        // other fields.
        if (shown != reading.current) reading = holding(reading, shown);
        timer().setTimerInfo(reading);
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "reading failed:" << e.what();
    } catch (...) {
    }
}

void LowLatencyModule::reassertFailed() {
    // Starting from 0, failures in a row give waits of 1, 2, 4, 8, 16, 32 and then 60, as 64 is
    // cut to the limit. The max with 1 is needed because doubling 0 stays 0. After a wait of 1,
    // the next tick only counts down and the one after it asks again.
    _reassertBackoff = std::min(std::max(1, _reassertBackoff * 2), kMaxReassertWait);
    _reassertWait = _reassertBackoff;
}

std::unique_ptr<BoostTabModule> makeLowLatencyModule(const BoostModuleContext& context) {
    // The module gets a reference to the live engine, not an engine of its own.
    return std::make_unique<LowLatencyModule>(context, TimerEngine::live());
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_low_latency_module.cpp"
