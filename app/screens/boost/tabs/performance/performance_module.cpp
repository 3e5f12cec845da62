/*
 * Reads and writes a table of Windows settings and keeps the last known answers for a view to
 * show. A load starts the setting readings, the timer reading and the process list together,
 * stores what came in and then emits changed(), on which the view calls the getters again. The
 * table index is the common key: _values, _failures and the calls from the view use the same
 * order. Coroutines that touch the module after an await first check a QPointer, because the
 * screen may close while they are suspended. The timer reading and the loading flag live in the
 * shared TimerResolutionState, not here.
 */
#include "app/screens/boost/tabs/performance/performance_module.h"

#include "app/common/async.h"
#include "app/screens/boost/shared/timer_resolution_state.h"
#include "app/screens/boost/shared/tweak_tabs_reload.h"
#include "app/screens/boost/tabs/performance/performance_tab.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/memory_purge.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/timer_engine.h"
#include "app/services/boost/tweaks.h"
#include "app/widgets/view_parts.h"

#include <QPointer>

#include <algorithm>

namespace vantrel::boosttabs {

// The position of an entry is its index elsewhere: _loadPerformance fills values[0] to values[7]
// by hand in this order, and the view puts 0 to 3 on one card and 4 to 7 on the other. An entry
// moved here alone would make a row show one setting and write another.
const std::array<PerformanceSetting, kPerformanceSettingCount>& performanceSettings() {
    using namespace BoostService;
    // Built on the first call and kept until the program ends, so a coroutine may hold a reference
    // to an entry across its awaits.
    static const std::array<PerformanceSetting, kPerformanceSettingCount> k = {{
        {QStringLiteral("Game Mode"), QStringLiteral("Priorité au jeu, réduit les interruptions"),
         QStringLiteral("Active le mode Jeu de Windows pour de meilleures performances en jeu"),
         QStringLiteral("gamepad"), true, false, &isGameModeEnabled,
         [](bool on) { return applied(setGameMode(on)); }, QStringLiteral("Game Mode activé"),
         QStringLiteral("Game Mode désactivé")},
        {QStringLiteral("Apps en arrière-plan"), QStringLiteral("Empêche les apps UWP de tourner en fond"),
         QStringLiteral("Désactive l'exécution en arrière-plan des applications du Store"),
         QStringLiteral("layers"), false, true, &areBackgroundAppsEnabled,
         [](bool on) { return applied(setBackgroundApps(on)); }, QStringLiteral("Apps arrière-plan activées"),
         QStringLiteral("Apps arrière-plan désactivées")},
        {QStringLiteral("Transparence"), QStringLiteral("Effets de transparence et flou"),
         QStringLiteral("Désactiver libère des ressources GPU"), QStringLiteral("window"), false, true,
         &isTransparencyEnabled, [](bool on) { return applied(setTransparency(on)); },
         QStringLiteral("Transparence activée"), QStringLiteral("Transparence désactivée")},
        {QStringLiteral("Animations"), QStringLiteral("Animations minimiser / maximiser"),
         QStringLiteral("Retirer les animations accélère la navigation dans les fenêtres"),
         QStringLiteral("sparkle"), false, true, &isAnimationEnabled,
         [](bool on) { return applied(setAnimation(on)); }, QStringLiteral("Animations activées"),
         QStringLiteral("Animations désactivées")},
        {QStringLiteral("MSI Mode GPU"), QStringLiteral("Interruptions GPU plus rapides et plus régulières"),
         QStringLiteral(
             "Commute le GPU du mode IRQ legacy vers Message Signaled Interrupts. Réduit la latence "
             "GPU de 2–10 ms. Reboot requis."),
         QStringLiteral("gpu"), true, false, &isMsiModeEnabled,
         [](bool on) { return applied(setMsiMode(on)); },
         QStringLiteral("MSI Mode activé — reboot requis pour appliquer"),
         QStringLiteral("MSI Mode désactivé — reboot requis pour appliquer")},
        {QStringLiteral("Xbox Game DVR"), QStringLiteral("Capture vidéo en jeu (GameBarPresenceWriter)"),
         QStringLiteral("Le DVR tourne en fond même sans utilisation. Le désactiver libère ~100 Mo de RAM et "
                        "élimine les pics CPU de capture."),
         QStringLiteral("record"), false, true, &isGameDvrEnabled,
         [](bool on) { return applied(setGameDvr(on)); }, QStringLiteral("Xbox Game DVR activé"),
         QStringLiteral("Xbox Game DVR désactivé")},
        {QStringLiteral("Télémétrie Windows"), QStringLiteral("Service DiagTrack — uploads logs Microsoft"),
         QStringLiteral("DiagTrack génère des pics I/O et CPU aléatoires toutes les quelques minutes. Le "
                        "désactiver supprime ces pics pendant les sessions de jeu."),
         QStringLiteral("eye"), false, true, &isDiagTrackEnabled,
         [](bool on) { return applied(setDiagTrack(on)); }, QStringLiteral("Télémétrie activée"),
         QStringLiteral("Télémétrie désactivée (DiagTrack arrêté)")},
        {QStringLiteral("Core Parking"), QStringLiteral("Windows met des cœurs CPU en veille entre les pics"),
         QStringLiteral(
             "Quand un cœur parqué est demandé, Windows met ~0.5–3 ms pour le réveiller. Désactiver "
             "le parking élimine ce délai. Fort impact sur vieux Ryzen."),
         QStringLiteral("cpu"), false, true, &isCoreParkingEnabled,
         [](bool on) { return applied(setCoreParking(on)); },
         QStringLiteral("Core Parking activé (défaut Windows)"),
         QStringLiteral("Core Parking désactivé — tous les cœurs actifs")},
    }};
    return k;
}

namespace {

// The timer's reading, else the zero record with the engine's words for why there is none: its failure
// holds none of the load's other readings back, and the low-latency tab says it.
QCoro::Task<Attempt<TimerResolutionInfo>> timerReadingOf(TimerEngine& engine) {
    Attempt<TimerResolutionInfo> attempt;
    // Filled before the reading starts, so a throw still leaves a record and not an empty
    // optional: _loadPerformance writes through it without a test when it corrects the current
    // period.
    attempt.value = TimerResolutionInfo{};
    try {
        const BoostService::TimerAttempt read = co_await engine.readTimerResolution();
        if (read.reading) attempt.value = read.reading;
        // Copied whether or not a reading came in; _loadPerformance uses it only when the record
        // turns out not to be available.
        attempt.failure.why = read.failure;
    } catch (...) {
        attempt.failure = readFailure(std::current_exception());
    }
    co_return attempt;
}

}  // namespace

// The engine is held by reference and must outlive the module. Passing this as the context of the
// connection ends it with the module, so a late reload signal cannot reach a destroyed one.
PerformanceModule::PerformanceModule(const BoostModuleContext& context, TimerEngine& timerEngine)
    : BoostTabModule(context), _timerEngine(timerEngine) {
    // No value is shown before its first reading: a default shown as a reading would be a guess.
    connect(&shared<TweakTabsReload>(), &SharedTabState::changed, this,
            [this] { fireAndForget(_loadPerformance(), "[BoostPerformance]"); });
}

// The empty process list stands for "not loaded yet". It is filled only by a load that read the
// list and all eight settings, so after a failed first load the next showing tries again, while a
// filled list skips the readings.
QCoro::Task<> PerformanceModule::ensureLoaded(int) {
    if (topProcessesEmpty()) co_await _loadPerformance();
}

// Loads whether or not a list is already there, unlike ensureLoaded.
QCoro::Task<> PerformanceModule::warmUp(int) {
    return _loadPerformance();
}

QWidget* PerformanceModule::buildTabView(int, QWidget* parent) {
    return new PerformanceTab(*this, parent);
}

bool PerformanceModule::loadingPerformance() const {
    return shared<TimerResolutionState>().loadingPerformance();
}

void PerformanceModule::setLoading(bool loading) {
    // Loads can overlap, for instance a reload signal during a warm-up, so they are counted: 1, 2,
    // 1, 0 keeps the flag up until the last one ends, where a plain bool would drop it at the
    // first. The floor of 0 keeps an extra call with false from making the next load count as
    // none.
    _loadsRunning = std::max(0, _loadsRunning + (loading ? 1 : -1));
    // The low-latency tab shows its own loading line from the same flag.
    shared<TimerResolutionState>().setLoadingPerformance(_loadsRunning > 0);
    emit changed();
}

QCoro::Task<> PerformanceModule::_loadPerformance() {
    QPointer<PerformanceModule> self(this);
    setLoading(true);
    using namespace BoostService;
    // All ten together (tasks start at once), then each awaited.
    auto gameMode = attempted(isGameModeEnabled());
    auto backgroundApps = attempted(areBackgroundAppsEnabled());
    auto transparency = attempted(isTransparencyEnabled());
    auto animation = attempted(isAnimationEnabled());
    auto timer = timerReadingOf(_timerEngine);
    auto processes = attempted(getTopMemoryProcesses());
    auto msiMode = attempted(isMsiModeEnabled());
    auto gameDvr = attempted(isGameDvrEnabled());
    auto diagTrack = attempted(isDiagTrackEnabled());
    auto coreParking = attempted(isCoreParkingEnabled());
    // The tasks already run, so the order of the awaits costs no time. It follows the settings
    // table and not the order of starting: msiMode was started after the timer and the processes,
    // yet belongs in values[4].
    std::array<Attempt<bool>, kPerformanceSettingCount> values;
    values[0] = co_await std::move(gameMode);
    values[1] = co_await std::move(backgroundApps);
    values[2] = co_await std::move(transparency);
    values[3] = co_await std::move(animation);
    values[4] = co_await std::move(msiMode);
    values[5] = co_await std::move(gameDvr);
    values[6] = co_await std::move(diagTrack);
    values[7] = co_await std::move(coreParking);
    Attempt<TimerResolutionInfo> timerReading = co_await std::move(timer);
    const Attempt<QList<QVariantMap>> topReading = co_await std::move(processes);
    // One check after ten awaits is enough, since up to here the results went only into locals of
    // this coroutine.
    if (!self) co_return;

    // A setting read as on earlier and failing now stays on with no failure; one that was never
    // read keeps no value and takes the reason of this load.
    for (int i = 0; i < kPerformanceSettingCount; ++i) {
        if (values[i].value) _values[i] = values[i].value;
        // A value read before stays shown; a setting never read says why at rest, not only on a tap.
        if (_values[i])
            _failures[i].reset();
        else
            _failures[i] = values[i].failure;
    }
    std::optional<TimerResolutionInfo>& info = timerReading.value;
    const std::optional<QList<QVariantMap>>& top = topReading.value;
    // The list's own failure first: it is what the card says it could not read.
    std::optional<BoostService::ReadFailure> failure;
    if (!top)
        failure = topReading.failure;
    else if (!info)
        failure = timerReading.failure;
    // When the list itself came in, the first unread setting in table order gives the reason.
    for (const Attempt<bool>& value : values) {
        if (!failure && !value.value) failure = value.failure;
    }
    // A timer that could not be read does not make the load incomplete, as its record is filled
    // either way. A single unread setting does, and then even a fresh process list is set aside
    // for the one already held.
    const bool complete = !failure;
    if (complete) _topMemoryProcesses = *top;
    // A load that failed keeps the timer reading it had; with none to keep, the low-latency tab shows
    // this one, or why there is none.
    TimerResolutionState& timerState = shared<TimerResolutionState>();
    if (complete || !timerState.timerInfo()) {
        // While the companion holds the period this screen asked for, that period is the one in force.
        const std::optional<int> wanted = timerState.timerWanted100ns();
        // The unit is 100 ns: with 5000 wanted and the boost active, the current period is shown
        // as 5000, that is 0.5 ms, whatever the reading said.
        if (wanted && *wanted > 0 && _timerEngine.isTimerBoostActive()) info->current = *wanted;
        if (info->isAvailable())
            timerState.setTimerInfo(info);
        else
            timerState.setTimerUnread(timerReading.failure.why);
    }
    _topProcessesFailure.reset();
    // The reason is kept only while there is no list to show, so a failed refresh leaves an
    // earlier list on screen without a message.
    if (!complete && _topMemoryProcesses.isEmpty()) _topProcessesFailure = failure;
    // Must come last: it emits changed(), and the view then copies the fields set above.
    setLoading(false);
}

// The stored value does not move until the write has answered, so the row never shows a state that
// was merely asked for.
QCoro::Task<> PerformanceModule::switchSetting(int index, bool value) {
    QPointer<PerformanceModule> self(this);
    // Checked before the table is indexed, as the array's operator[] tests nothing.
    if (index < 0 || index >= kPerformanceSettingCount) co_return;
    const PerformanceSetting& setting = performanceSettings()[index];
    const WriteOutcome outcome = co_await setting.write(value);
    if (!self) co_return;
    if (!outcome.done) {
        host().showFailure(outcome.failure);
        // Nothing was changed, so the value held is still the right one and no redraw is needed.
        if (!outcome.mayHaveChanged) co_return;
        // Part of it may have been written: the row shows what Windows holds now, unknown when that
        // cannot be read.
        Attempt<bool> now = co_await attempted(setting.read());
        if (!self) co_return;
        // Unlike in a load, the old value is not kept when this reading fails: after a write that
        // may have been half done it is no longer known to hold, and the row goes back to unknown.
        _values[index] = now.value;
        _failures[index].reset();
        if (!now.value) _failures[index] = std::move(now.failure);
        emit changed();
        co_return;
    }
    _values[index] = value;
    _failures[index].reset();
    emit changed();
    host().showMessage(value ? setting.snackOn : setting.snackOff);
}

QCoro::Task<> PerformanceModule::readSettingAgain(int index) {
    QPointer<PerformanceModule> self(this);
    if (index < 0 || index >= kPerformanceSettingCount) co_return;
    const PerformanceSetting& setting = performanceSettings()[index];
    // Goes through readAgain with the title and the host, where switchSetting uses attempted: this
    // reading was asked for by a tap, and a failure has to be told as well as stored.
    Attempt<bool> now = co_await readAgain(setting.read(), setting.title, host());
    if (!self) co_return;
    if (!now.value) {
        // The line under the rows names the cause of this try.
        _failures[index] = std::move(now.failure);
        emit changed();
        co_return;
    }
    // The value and its failure change together: the view lists a row as unread only when it has a
    // failure and no value.
    _values[index] = now.value;
    _failures[index].reset();
    emit changed();
    host().showMessage(QStringLiteral("État relu : «\u00A0") + setting.title + QStringLiteral("\u00A0» ") +
                       (*now.value ? QStringLiteral("activé") : QStringLiteral("désactivé")) +
                       QLatin1Char('.'));
}

QCoro::Task<> PerformanceModule::freeMemory() {
    QPointer<PerformanceModule> self(this);
    std::optional<BoostService::MemoryPurge> purge;
    QString failure;
    try {
        purge = co_await BoostService::freeStandbyMemory();
    } catch (...) {
        // Only the text is kept here. The host is reached through the module, so nothing can be
        // shown before the check of self below.
        failure = notAppliedText(std::current_exception());
    }
    // Once the screen is closed there is no one left to tell, nor any figures to refresh.
    if (!self) co_return;
    if (!purge)
        host().showFailure(failure);
    else
        host().showMessage(BoostService::_memoryPurgeText(*purge));
    // Asked for after a failed purge too, since the figures are only read again.
    host().refreshReadings();
}

// Hands the module the engine that TimerEngine::live() gives; the constructor takes it as a
// parameter so that another engine can be passed in.
std::unique_ptr<BoostTabModule> makePerformanceModule(const BoostModuleContext& context) {
    return std::make_unique<PerformanceModule>(context, TimerEngine::live());
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_performance_module.cpp"
