/*
 * Holds the state behind three tabs (startup programs, services, optimisations) and runs the reads
 * and writes their views ask for. The work is done in coroutines that call BoostService, store the
 * result in members and emit changed() so that a view can redraw. The module can be destroyed
 * while one of them is suspended, so members are touched after an await only once a QPointer has
 * been checked. Services and suggestions share one counter, _writeClock: a write stamps its row
 * with the next number, and a list reading that began at a lower number leaves that row alone. The
 * current power plan is kept in a shared state object instead of a member.
 */
#include "app/screens/boost/tabs/windows_settings/windows_settings_module.h"

#include "app/common/async.h"
#include "app/screens/boost/shared/power_plan_state.h"
#include "app/screens/boost/shared/tweak_tabs_reload.h"
#include "app/screens/boost/tabs/windows_settings/optimisations_tab.h"
#include "app/screens/boost/tabs/windows_settings/services_tab.h"
#include "app/screens/boost/tabs/windows_settings/startup_tab.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/tweaks.h"
#include "app/services/boost/windows_services.h"

#include <QPointer>

#include <algorithm>
#include <array>

namespace vantrel::boosttabs {

namespace {

// The same program as far as the list knows, whatever its state.
bool sameEntry(const StartupEntry& a, const StartupEntry& b) {
    // All six fields have to match, so two entries with the same name and command but different
    // registry keys stay distinct. The enabled flag is left out because switchStartupEntry flips
    // it and must still find the entry afterwards.
    return a.name == b.name && a.command == b.command && a.location == b.location &&
           a.runKeyPath == b.runKeyPath && a.approvedKeyPath == b.approvedKeyPath &&
           a.taskScopedId == b.taskScopedId;
}

// The service change's answer; a raise (none is expected) is a change that did not happen.
QCoro::Task<BoostService::ServiceChange> changeOutcome(QString serviceName, bool start) {
    // Folding the exception into a ServiceChange lets toggleFeature treat a refusal and a raise in
    // one branch. The name is taken by value so that the coroutine frame owns it while suspended.
    try {
        co_return co_await BoostService::changeService(std::move(serviceName), start);
    } catch (const std::exception& e) {
        co_return BoostService::ServiceChange{false, QString::fromUtf8(e.what())};
    }
}

}  // namespace

// Passing this as the context object makes Qt drop the connection when the module is destroyed, so
// the lambda cannot run on a dead one. A slot cannot await, hence fireAndForget.
WindowsSettingsModule::WindowsSettingsModule(const BoostModuleContext& context) : BoostTabModule(context) {
    // Of the three tabs, the one-click routine changes only what the optimisations tab shows.
    connect(&shared<TweakTabsReload>(), &SharedTabState::changed, this,
            [this] { fireAndForget(_loadOptimisations(), "[BoostSettings]"); });
}

// Reads a tab only while its emptiness check holds, so coming back to a filled tab costs nothing.
// warmUp reads without that check. An unknown id completes at once.
QCoro::Task<> WindowsSettingsModule::ensureLoaded(int tabId) {
    switch (tabId) {
        case kStartupTab:
            if (startupEntriesEmpty()) co_await _loadStartupEntries();
            break;
        case kServicesTab:
            if (featuresEmpty()) co_await _loadFeatures();
            break;
        case kOptimisationsTab:
            if (powerPlanNameEmpty()) co_await _loadOptimisations();
            break;
        default:
            break;
    }
}

// Not a coroutine itself: it hands the loader's task straight to the caller, and leaves ids it
// does not know to the base class.
QCoro::Task<> WindowsSettingsModule::warmUp(int tabId) {
    switch (tabId) {
        case kStartupTab:
            return _loadStartupEntries();
        case kServicesTab:
            return _loadFeatures();
        case kOptimisationsTab:
            return _loadOptimisations();
        default:
            return BoostTabModule::warmUp(tabId);
    }
}

// The view belongs to its Qt parent, not to the module, but StartupTab keeps a reference to the
// module, so the module has to outlive it. An id outside the three gives a null pointer that the
// caller must expect.
QWidget* WindowsSettingsModule::buildTabView(int tabId, QWidget* parent) {
    switch (tabId) {
        case kStartupTab:
            return new StartupTab(*this, parent);
        case kServicesTab:
            return new ServicesTab(*this, parent);
        case kOptimisationsTab:
            return new OptimisationsTab(*this, parent);
        default:
            return nullptr;
    }
}

// --- Startup ----------------------------------------------------------------------------------------------

bool WindowsSettingsModule::_isScriptStartupEntry(const StartupEntry& entry) {
    // The three tables must stay in lower case, because they are compared with lower-cased text.
    static const std::array<const char*, 9> kHosts = {"powershell.exe", "powershell_ise.exe", "pwsh.exe",
                                                      "cmd.exe",        "wscript.exe",        "cscript.exe",
                                                      "mshta.exe",      "rundll32.exe",       "regsvr32.exe"};
    static const std::array<const char*, 7> kScripts = {".ps1", ".bat", ".cmd", ".vbs",
                                                        ".vbe", ".js",  ".wsf"};
    static const std::array<const char*, 4> kHelpers = {"task host", "taskhost", "update", "maintenance"};
    // Matching is by substring, so the position in the command line does not matter:
    // "C:\Tools\Run.BAT /q" becomes "c:\tools\run.bat /q" and matches ".bat".
    const QString command = entry.command.toLower();
    const QString name = entry.name.toLower();
    for (const char* host : kHosts)
        if (command.contains(QLatin1String(host))) return true;
    for (const char* script : kScripts)
        if (command.contains(QLatin1String(script))) return true;
    // Helpers are the one group also looked up in the name: an entry called "Updater" counts as a
    // script through "update", even if its command says nothing.
    for (const char* helper : kHelpers)
        if (name.contains(QLatin1String(helper)) || command.contains(QLatin1String(helper))) return true;
    return false;
}

void WindowsSettingsModule::setShowScriptStartupEntries(bool scripts) {
    // Without this return, choosing the category already shown would announce a change that did
    // not happen.
    if (_showScriptStartupEntries == scripts) return;
    _showScriptStartupEntries = scripts;
    emit changed();
}

QCoro::Task<> WindowsSettingsModule::_loadStartupEntries() {
    QPointer<WindowsSettingsModule> self(this);
    // A counter and not a flag, because loads can overlap: with two running it goes 1, 2, then
    // back to 1 when the first ends, and the tab still counts as loading until the second is done.
    ++_loadingStartup;
    emit changed();
    const Attempt<BoostService::StartupListing> listing =
        co_await attempted(BoostService::getStartupEntries());
    if (!self) co_return;
    // The list and its unread sources are replaced together, from the same reading. A failed
    // reading keeps the previous list, and the failure is stored beside it.
    if (listing.value) {
        _startupEntries = listing.value->entries;
        _startupUnreadSources = listing.value->unreadSources;
    }
    // Cleared on both paths, so a success removes the reason left by an earlier failure.
    _startupFailure.reset();
    if (!listing.value) _startupFailure = listing.failure;
    --_loadingStartup;
    emit changed();
}

QCoro::Task<> WindowsSettingsModule::switchStartupEntry(StartupEntry entry, bool enable) {
    QPointer<WindowsSettingsModule> self(this);
    // Searches afresh at each use. A pointer kept across the await below could dangle, since a
    // reload replaces _startupEntries in the meantime.
    const auto find = [this](const StartupEntry& wanted) -> StartupEntry* {
        for (StartupEntry& e : _startupEntries)
            if (sameEntry(e, wanted)) return &e;
        return nullptr;
    };
    // Moves to its new group before anything runs: the elevation prompt comes over the new state.
    if (StartupEntry* shown = find(entry)) {
        shown->enabled = enable;
        emit changed();
    }
    // GCC 12 evaluates both arms of a conditional inside a co_await: one branch per operation.
    WriteOutcome outcome;
    // The write uses the coroutine's own copy of the entry, so it runs even if the list no longer
    // holds that entry.
    if (enable)
        outcome = co_await applied(BoostService::enableStartupEntry(entry));
    else
        outcome = co_await applied(BoostService::disableStartupEntry(entry));
    if (!self) co_return;
    if (!outcome.done) {
        // Back where it was, unless a later switch or a reload already decided its state.
        StartupEntry* shown = find(entry);
        // Example: enabling sets the flag to true. If the write fails and the flag is still true,
        // it goes back to false; if the user has since switched the entry off, it is already false
        // and is left alone.
        if (shown && shown->enabled == enable) {
            shown->enabled = !enable;
            emit changed();
        }
        host().showFailure(outcome.failure);
        co_return;
    }
    host().showMessage(entry.name + (enable ? QStringLiteral(" activé") : QStringLiteral(" désactivé")));
}

// --- Services ---------------------------------------------------------------------------------------------

QCoro::Task<> WindowsSettingsModule::_loadFeatures() {
    QPointer<WindowsSettingsModule> self(this);
    ++_loadingFeatures;
    emit changed();
    const QList<WindowsFeatureInfo> catalogue = BoostService::getToggleableFeatures();
    QStringList names;
    for (const WindowsFeatureInfo& row : catalogue) names << row.serviceName;
    // Taken before the reading starts, so that a toggle finishing during the await gets a higher
    // stamp.
    const quint64 startedAt = _writeClock;
    const Attempt<QHash<QString, BoostService::ServiceState>> attempt =
        co_await attempted(BoostService::getServicesRunning(names));
    if (!self) co_return;
    const std::optional<QHash<QString, BoostService::ServiceState>>& states = attempt.value;
    _featuresFailure.reset();
    if (!states) _featuresFailure = attempt.failure;
    if (states) {
        _features = catalogue;
        // Built aside, so _featureRunning stays whole until the state of each row has been
        // decided.
        QHash<QString, BoostService::ServiceState> read;
        for (const WindowsFeatureInfo& row : catalogue) {
            // Example: the reading starts at clock 4 and a toggle is stamped 5 while it runs; 5 >
            // 4, so the row keeps its own state. A row without a stamp counts as 0 and takes the
            // reading.
            const bool writtenSince = _featureWrittenAt.value(row.id, 0) > startedAt;
            // A service absent from the answer becomes Unread and not NotRunning, because
            // toggleFeature would otherwise choose to start it on a guess.
            read.insert(row.id, writtenSince
                                    ? featureState(row.id)
                                    : states->value(row.serviceName, BoostService::ServiceState::Unread));
        }
        _featureRunning = read;
        // A fresh reading makes older errors obsolete; only those stamped after it began survive.
        // erase() returns the next iterator, which is why the loop header does not advance.
        for (auto it = _featureErrors.begin(); it != _featureErrors.end();)
            it = _featureWrittenAt.value(it.key(), 0) > startedAt ? std::next(it) : _featureErrors.erase(it);
    }
    --_loadingFeatures;
    emit changed();
}

QCoro::Task<> WindowsSettingsModule::toggleFeature(QString id) {
    QPointer<WindowsSettingsModule> self(this);
    const auto row = std::find_if(_features.cbegin(), _features.cend(),
                                  [&id](const WindowsFeatureInfo& f) { return f.id == id; });
    // An id that is not in the loaded list is ignored without a message.
    if (row == _features.cend()) co_return;
    // A copy on purpose: the list can be reloaded while the service call below is awaited, and the row
    // would go with it.
    const WindowsFeatureInfo feature = *row;  // NOLINT(performance-unnecessary-copy-initialization)
    const BoostService::ServiceState shown = featureState(id);
    if (shown == BoostService::ServiceState::Unread) {
        // Neither start nor stop can be chosen from a state nobody read.
        host().showFailure(QStringLiteral("État de ") + feature.title +
                           QStringLiteral(" inconnu : actualisez la liste avant de le modifier."));
        co_return;
    }
    // Unread has been ruled out above, so a state other than Running means the service is to be
    // started.
    const bool start = shown != BoostService::ServiceState::Running;
    const BoostService::ServiceChange change = co_await changeOutcome(feature.serviceName, start);
    if (!self) co_return;
    if (!change.done) {
        const QString why =
            (start ? QStringLiteral("Impossible de démarrer ") : QStringLiteral("Impossible d'arrêter ")) +
            feature.title + QStringLiteral(" : ") + change.error;
        _featureErrors.insert(id, why);
        // A failure is stamped like a success, otherwise a list reading already under way would
        // erase the error just recorded.
        _featureWrittenAt.insert(id, ++_writeClock);
        emit changed();
        host().showFailure(why);
        // When nothing can have changed, the state on the row still holds and no second reading is
        // needed.
        if (!change.mayHaveChanged) co_return;
        // A step before the refused one may have happened: the row shows what Windows says now, unknown
        // when that cannot be read.
        const quint64 failedAt = _writeClock;
        QStringList names(feature.serviceName);
        const Attempt<QHash<QString, BoostService::ServiceState>> now =
            co_await attempted(BoostService::getServicesRunning(std::move(names)));
        // Another toggle of the same row may have ended during this reading. Example: this failure
        // was stamped 7 and a later toggle 8; the stamps differ, so the older answer is dropped.
        if (!self || _featureWrittenAt.value(id, 0) != failedAt) co_return;
        _featureRunning.insert(
            id, now.value ? now.value->value(feature.serviceName, BoostService::ServiceState::Unread)
                          : BoostService::ServiceState::Unread);
        emit changed();
        co_return;
    }
    _featureErrors.remove(id);
    // The new state is taken from the request, without asking Windows again.
    _featureRunning.insert(
        id, start ? BoostService::ServiceState::Running : BoostService::ServiceState::NotRunning);
    _featureWrittenAt.insert(id, ++_writeClock);
    emit changed();
    host().showMessage(feature.title + QLatin1Char(' ') +
                       (start ? QStringLiteral("activé") : QStringLiteral("désactivé")));
}

// --- Optimisations ----------------------------------------------------------------------------------------

PowerPlanState& WindowsSettingsModule::powerPlan() const {
    // The state lives outside this object, which is why a const method can hand out a reference
    // that callers modify.
    return shared<PowerPlanState>();
}

bool WindowsSettingsModule::powerPlanNameEmpty() const {
    return powerPlan().currentPowerPlan().isEmpty();
}

bool WindowsSettingsModule::powerPlanUnreadable() const {
    return powerPlan().unreadable();
}

// An empty optional means the value is not known, which is different from off.
std::optional<bool> WindowsSettingsModule::suggestionValue(Suggestion which) const {
    switch (which) {
        case Suggestion::BlockTips:
            return _windowsTipsDisabled;
        case Suggestion::ClipboardHistory:
            return _clipboardHistoryEnabled;
        case Suggestion::CloudClipboard:
            break;
    }
    return _cloudClipboardEnabled;
}

// Writable counterpart of suggestionValue: both must map a suggestion to the same member, or a
// write would land on a row other than the one displayed.
std::optional<bool>& WindowsSettingsModule::suggestionSlot(Suggestion which) {
    switch (which) {
        case Suggestion::BlockTips:
            return _windowsTipsDisabled;
        case Suggestion::ClipboardHistory:
            return _clipboardHistoryEnabled;
        case Suggestion::CloudClipboard:
            break;
    }
    return _cloudClipboardEnabled;
}

QCoro::Task<bool> WindowsSettingsModule::readSuggestion(Suggestion which) {
    switch (which) {
        // This value is true when tips are blocked, whereas the setter used in setSuggestion takes
        // the opposite sense.
        case Suggestion::BlockTips:
            return BoostService::areWindowsTipsDisabled();
        case Suggestion::ClipboardHistory:
            return BoostService::isClipboardHistoryEnabled();
        case Suggestion::CloudClipboard:
            break;
    }
    return BoostService::isCloudClipboardEnabled();
}

QCoro::Task<> WindowsSettingsModule::_loadOptimisations() {
    QPointer<WindowsSettingsModule> self(this);
    ++_loadingOptimisations;
    emit changed();
    const quint64 startedAt = _writeClock;
    // QCoro tasks start when they are called, so all four readings are launched before the first
    // is awaited and can overlap. Awaiting each call directly would run them one after another.
    auto plan = attempted(BoostService::getCurrentPowerPlan());
    auto tips = attempted(BoostService::areWindowsTipsDisabled());
    auto history = attempted(BoostService::isClipboardHistoryEnabled());
    auto cloud = attempted(BoostService::isCloudClipboardEnabled());
    const Attempt<QString> planName = co_await std::move(plan);
    const Attempt<bool> tipsDisabled = co_await std::move(tips);
    const Attempt<bool> historyEnabled = co_await std::move(history);
    const Attempt<bool> cloudEnabled = co_await std::move(cloud);
    // One check is enough for the four awaits, as no member is touched between them.
    if (!self) co_return;
    // Each reading that succeeded is shown; one that failed keeps what was known, which may be nothing,
    // and then says why. A switch that finished while this reading ran shows what it wrote: the reading
    // may predate it.
    const auto take = [this, startedAt](Suggestion which, std::optional<bool>& shown,
                                        const Attempt<bool>& read) {
        const std::size_t slot = std::size_t(which);
        // Example: with startedAt at 3, a row last written at 3 or earlier takes the reading,
        // while one written at 4 keeps its value.
        if (read.value && _suggestionWrittenAt[slot] <= startedAt) shown = *read.value;
        _suggestionFailures[slot].reset();
        // The reason is kept only while there is no value to show; a known value hides a failed
        // refresh.
        if (!shown) _suggestionFailures[slot] = read.failure;
    };
    take(Suggestion::BlockTips, _windowsTipsDisabled, tipsDisabled);
    take(Suggestion::ClipboardHistory, _clipboardHistoryEnabled, historyEnabled);
    take(Suggestion::CloudClipboard, _cloudClipboardEnabled, cloudEnabled);
    // A failed reading is recorded only if no plan name is known. applyPowerPlan differs: after a
    // switch, the old name is given up.
    if (planName.value)
        powerPlan().setCurrentPowerPlan(*planName.value);
    else if (powerPlan().currentPowerPlan().isEmpty())
        powerPlan().setPowerPlanUnread(planName.failure);
    --_loadingOptimisations;
    emit changed();
}

QCoro::Task<> WindowsSettingsModule::applyPowerPlan(Plan plan) {
    QPointer<WindowsSettingsModule> self(this);
    bool done = false;
    QString success;
    // Each case below replaces this text; it is only a starting value.
    QString failure = kActionNotApplied;
    switch (plan) {
        case Plan::VantrelPerformance: {
            // Applied only when the plan is active with every value Windows was asked for; otherwise the
            // message says what failed (a partial plan is active, but is not the one announced).
            // A run that raised says why, as every other write of the tab does.
            std::optional<BoostService::VantrelPlanResult> result;
            // The exception is kept so that its text can be worked out after the try block, next
            // to the text of a run that returned a result.
            std::exception_ptr error;
            try {
                result = co_await BoostService::setVantrelPerformancePlan();
            } catch (...) {
                error = std::current_exception();
            }
            // After an exception result is empty, so done is false and the success text set below
            // goes unused.
            done = result && result->applied();
            success = QStringLiteral("Plan Vantrel Performance actif");
            failure = result ? result->message() : notAppliedText(error);
            break;
        }
        case Plan::Balanced: {
            const WriteOutcome outcome = co_await applied(BoostService::setBalancedPlan());
            done = outcome.done;
            failure = outcome.failure;
            success = QStringLiteral("Plan Équilibré activé");
            break;
        }
        case Plan::PowerSaver: {
            const WriteOutcome outcome = co_await applied(BoostService::setPowerSaverPlan());
            done = outcome.done;
            failure = outcome.failure;
            success = QStringLiteral("Plan Économie activé");
            break;
        }
    }
    if (!self) co_return;
    // Whatever happened, the line shows the plan Windows reports now; when that cannot be read, the
    // name from before the switch is no longer known either.
    const Attempt<QString> current = co_await attempted(BoostService::getCurrentPowerPlan());
    if (!self) co_return;
    if (current.value)
        powerPlan().setCurrentPowerPlan(*current.value);
    else
        powerPlan().setPowerPlanUnread(current.failure);
    // Announced after the plan has been read again, so the line on the tab is already up to date
    // when the message appears.
    host().showOutcome(done, done ? success : failure);
}

QCoro::Task<> WindowsSettingsModule::setSuggestion(Suggestion which, bool value) {
    QPointer<WindowsSettingsModule> self(this);
    WriteOutcome outcome;
    switch (which) {
        case Suggestion::BlockTips:
            // Inverted because the switch says "block": value true means tips must not be enabled.
            outcome = co_await applied(BoostService::setWindowsTipsEnabled(!value));
            break;
        case Suggestion::ClipboardHistory:
            outcome = co_await applied(BoostService::setClipboardHistoryEnabled(value));
            break;
        case Suggestion::CloudClipboard:
            outcome = co_await applied(BoostService::setCloudClipboardEnabled(value));
            break;
    }
    if (!self) co_return;
    // Stamped before the outcome is examined, so even a failed write stops an earlier
    // _loadOptimisations from overwriting the row with a reading that may predate it.
    _suggestionWrittenAt[std::size_t(which)] = ++_writeClock;
    if (!outcome.done) {
        host().showFailure(outcome.failure);
        if (!outcome.mayHaveChanged) co_return;
        // Part of it may have been written: the row shows what Windows holds now, unknown when that
        // cannot be read.
        Attempt<bool> now = co_await attempted(readSuggestion(which));
        if (!self) co_return;
        // Assigning the optional as it is also covers a failed reading: the slot becomes empty,
        // and the reason is stored just below.
        suggestionSlot(which) = now.value;
        _suggestionFailures[std::size_t(which)].reset();
        if (!now.value) _suggestionFailures[std::size_t(which)] = std::move(now.failure);
        emit changed();
        co_return;
    }
    // Reached only when the write is done, so the requested value is stored without another
    // reading.
    suggestionSlot(which) = value;
    _suggestionFailures[std::size_t(which)].reset();
    QString snack;
    switch (which) {
        case Suggestion::BlockTips:
            // The wording follows the tips and not the switch: turning the block on announces them
            // as disabled.
            snack =
                value ? QStringLiteral("Suggestions désactivées") : QStringLiteral("Suggestions activées");
            break;
        case Suggestion::ClipboardHistory:
            snack = QStringLiteral("Historique presse-papiers ") +
                    (value ? QStringLiteral("activé") : QStringLiteral("désactivé"));
            break;
        case Suggestion::CloudClipboard:
            snack = QStringLiteral("Presse-papiers cloud ") +
                    (value ? QStringLiteral("activé") : QStringLiteral("désactivé"));
            break;
    }
    emit changed();
    host().showMessage(snack);
}

QCoro::Task<> WindowsSettingsModule::readSuggestionAgain(Suggestion which) {
    QPointer<WindowsSettingsModule> self(this);
    QString title;
    switch (which) {
        case Suggestion::BlockTips:
            title = QStringLiteral("Bloquer suggestions");
            break;
        case Suggestion::ClipboardHistory:
            title = QStringLiteral("Historique du presse-papiers");
            break;
        case Suggestion::CloudClipboard:
            title = QStringLiteral("Synchronisation presse-papiers");
            break;
    }
    // Unlike _loadOptimisations, this reads a single suggestion again and reports the result to
    // the user.
    Attempt<bool> now = co_await readAgain(readSuggestion(which), title, host());
    if (!self) co_return;
    // The slot is left as it was; only the reason changes.
    if (!now.value) {
        // The line under the rows names the cause of this try.
        _suggestionFailures[std::size_t(which)] = std::move(now.failure);
        emit changed();
        co_return;
    }
    suggestionSlot(which) = now.value;
    _suggestionFailures[std::size_t(which)].reset();
    emit changed();
    // The state named here is that of the titled switch, so "activé" for the first title means
    // that suggestions are blocked.
    host().showMessage(QStringLiteral("État relu : «\u00A0") + title + QStringLiteral("\u00A0» ") +
                       (*now.value ? QStringLiteral("activé") : QStringLiteral("désactivé")) +
                       QLatin1Char('.'));
}

// Gives callers the module through its base type, so they can create it without including its
// header.
std::unique_ptr<BoostTabModule> makeWindowsSettingsModule(const BoostModuleContext& context) {
    return std::make_unique<WindowsSettingsModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_windows_settings_module.cpp"
