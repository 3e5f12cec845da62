/*
 * Hands each hook of the boost screen to the module that serves the tab concerned. The constructor
 * only stores the factories; attach() makes the modules and notes in _owners which one serves
 * which tab. After that, each forwarder names its tab and goes through route(), which falls back
 * to _unowned where no module has claimed it. The forwarders keep no state of their own, and those
 * that return a task pass on the module's task without awaiting it.
 */
#include "app/screens/boost/boost_module_hooks.h"

#include "app/screens/boost/boost_screen.h"

#include <QDebug>

namespace vantrel {

namespace {
const char* const kTag = "[BoostScreen]";
}  // namespace

// A null `unowned` is replaced by a plain BoostTabHooks, so _unowned is always set and route() can
// dereference it without a test.
BoostModuleHooks::BoostModuleHooks(QList<BoostModuleFactory> modules, std::unique_ptr<BoostTabHooks> unowned)
    : _factories(std::move(modules)),
      _unowned(unowned ? std::move(unowned) : std::make_unique<BoostTabHooks>()) {}

// The body runs before the members are destroyed, so _shared still exists while the modules go.
// Modules made in the order A, B, C are destroyed as C, B, A.
BoostModuleHooks::~BoostModuleHooks() {
    // A module may read state that an earlier one published: newest first, all before the shared state.
    while (!_modules.empty()) _modules.pop_back();
}

// To be called once: a second call would make another set of modules, whose tabs the first set
// already owns. The fallback is attached before the first module is made.
void BoostModuleHooks::attach(BoostScreen& screen) {
    _unowned->attach(screen);
    // One context serves all the factories, which run in list order, so their order decides which
    // module can find state that another has already published.
    const BoostModuleContext context{screen, screen.environment(), _shared};
    for (const BoostModuleFactory& make : _factories) {
        // An empty factory and one that returns null are treated alike: no module is kept, and the
        // tabs it would have served stay with the fallback unless another module claims them.
        std::unique_ptr<BoostTabModule> module = make ? make(context) : nullptr;
        if (!module) continue;
        for (int id : module->tabIds()) {
            // The range test comes first because the next branch uses `id` as an index into
            // _owners.
            if (id < 0 || id >= kTabCount || id == kRemovedTab) {
                qDebug().noquote() << kTag << module->metaObject()->className() << "claims tab" << id
                                   << "which the screen never shows; ignored";
            } else if (_owners[id]) {
                // The first claim wins, in factory order. If one module claims tab 3 and a later
                // one claims 3 and 4, the later one gets only 4.
                qDebug().noquote() << kTag << module->metaObject()->className() << "claims tab" << id
                                   << "which" << _owners[id]->metaObject()->className() << "serves; ignored";
            } else {
                // A plain pointer that doesn't own the module. It stays valid after the move
                // below, which hands over the ownership and leaves the object where it is.
                _owners[id] = module.get();
            }
        }
        // Kept even if all its claims were ignored, so it lives until the destructor like the
        // others.
        _modules.push_back(std::move(module));
    }
}

// Accepts any number: one outside 0 to kTabCount - 1 gives null instead of reading past _owners.
BoostTabModule* BoostModuleHooks::owner(int tabId) const {
    return tabId >= 0 && tabId < kTabCount ? _owners[tabId] : nullptr;
}

// Always yields a target, so the forwarders need no null test. It is const yet returns a mutable
// reference, which lets both the const queries and the changing hooks use it.
BoostTabHooks& BoostModuleHooks::route(int tabId) const {
    if (BoostTabModule* module = owner(tabId)) return *module;
    return *_unowned;
}

// --- Views ---

QWidget* BoostModuleHooks::buildTabView(int tabId, QWidget* parent) {
    // The only forwarder whose tab comes from the caller. The id is passed on as well, since one
    // module may serve several tabs.
    return route(tabId).buildTabView(tabId, parent);
}
bool BoostModuleHooks::calibrationWizardActive() const {
    return route(kControllerTab).calibrationWizardActive();
}
QWidget* BoostModuleHooks::_buildCalibWizardOverlay(QWidget* parent) {
    return route(kControllerTab)._buildCalibWizardOverlay(parent);
}

// --- Tab selection ---

QCoro::Task<bool> BoostModuleHooks::_confirmNetworkTabAccess(QWidget* screen) {
    // Not a coroutine itself: the task comes straight from the owner, so awaiting it here awaits
    // the module's own work.
    return route(kNetworkTab)._confirmNetworkTabAccess(screen);
}
void BoostModuleHooks::_startTemperaturesAutoRefresh() {
    // Start and stop must name the same tab, so that the module that started the refresh is the
    // one told to stop it. The same goes for the controller scan and the watch hooks below.
    route(kTemperaturesTab)._startTemperaturesAutoRefresh();
}
void BoostModuleHooks::_stopTemperaturesAutoRefresh() {
    route(kTemperaturesTab)._stopTemperaturesAutoRefresh();
}
void BoostModuleHooks::_startAutoControllerScan() {
    route(kControllerTab)._startAutoControllerScan();
}
void BoostModuleHooks::_stopAutoControllerScan() {
    route(kControllerTab)._stopAutoControllerScan();
}
bool BoostModuleHooks::pollingRateDevicesEmpty() const {
    return route(kPollingRateTab).pollingRateDevicesEmpty();
}
bool BoostModuleHooks::pollingRateScanRunning() const {
    return route(kPollingRateTab).pollingRateScanRunning();
}
QCoro::Task<> BoostModuleHooks::_prScan() {
    return route(kPollingRateTab)._prScan();
}
void BoostModuleHooks::_prEnableWatch() {
    route(kPollingRateTab)._prEnableWatch();
}
void BoostModuleHooks::_prDisableWatch() {
    route(kPollingRateTab)._prDisableWatch();
}
void BoostModuleHooks::_prStopMeasure() {
    route(kPollingRateTab)._prStopMeasure();
}
void BoostModuleHooks::_prStopWatch() {
    route(kPollingRateTab)._prStopWatch();
}
void BoostModuleHooks::_chatScrollToBottom() {
    route(kChatTab)._chatScrollToBottom();
}

// --- Lazy loads ---

bool BoostModuleHooks::topProcessesEmpty() const {
    // Each query in this group goes to the same tab as the load beside it, so the answer describes
    // the data which that load would fill. Change the tab of both together.
    return route(kPerformanceTab).topProcessesEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadPerformance() {
    return route(kPerformanceTab)._loadPerformance();
}
bool BoostModuleHooks::networkInfoEmpty() const {
    return route(kNetworkTab).networkInfoEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadNetwork() {
    return route(kNetworkTab)._loadNetwork();
}
bool BoostModuleHooks::startupEntriesEmpty() const {
    return route(kStartupTab).startupEntriesEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadStartupEntries() {
    return route(kStartupTab)._loadStartupEntries();
}
bool BoostModuleHooks::featuresEmpty() const {
    return route(kServicesTab).featuresEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadFeatures() {
    return route(kServicesTab)._loadFeatures();
}
bool BoostModuleHooks::powerPlanNameEmpty() const {
    return route(kOptimisationsTab).powerPlanNameEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadOptimisations() {
    return route(kOptimisationsTab)._loadOptimisations();
}
bool BoostModuleHooks::driversEmpty() const {
    return route(kDriversTab).driversEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadDrivers() {
    return route(kDriversTab)._loadDrivers();
}
bool BoostModuleHooks::benchmarkHistoryEmpty() const {
    return route(kBenchmarkHistoryTab).benchmarkHistoryEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadBenchmarkHistory() {
    return route(kBenchmarkHistoryTab)._loadBenchmarkHistory();
}
bool BoostModuleHooks::installedAppsEmpty() const {
    return route(kUninstallTab).installedAppsEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadInstalledApps() {
    return route(kUninstallTab)._loadInstalledApps();
}
// Phrased the other way round from the "empty" queries: true here means that the data is there.
// gpuSupportKnown() below is alike.
bool BoostModuleHooks::appUpdatesLoaded() const {
    return route(kAppUpdatesTab).appUpdatesLoaded();
}
QCoro::Task<> BoostModuleHooks::_loadAppUpdates() {
    return route(kAppUpdatesTab)._loadAppUpdates();
}
// Has no query forwarded beside it, unlike the other loads of this group.
QCoro::Task<> BoostModuleHooks::_loadNvidiaSupport() {
    return route(kNvidiaTab)._loadNvidiaSupport();
}
bool BoostModuleHooks::gpuSupportKnown() const {
    return route(kAmdTab).gpuSupportKnown();
}
QCoro::Task<> BoostModuleHooks::_loadAmdSupport() {
    return route(kAmdTab)._loadAmdSupport();
}
bool BoostModuleHooks::leaderboardEmpty() const {
    return route(kLeaderboardTab).leaderboardEmpty();
}
QCoro::Task<> BoostModuleHooks::_loadSpeedtestLeaderboard() {
    return route(kLeaderboardTab)._loadSpeedtestLeaderboard();
}

// --- Screen start ---

QCoro::Task<> BoostModuleHooks::_captureRirIzeroLaunchDefaults() {
    // The start hooks are spread over the owners of several tabs and are routed by tab number
    // alone, whichever tab is selected.
    return route(kRirIzeroTab)._captureRirIzeroLaunchDefaults();
}
QCoro::Task<> BoostModuleHooks::_restorePersistentTimerResolution() {
    return route(kLowLatencyTab)._restorePersistentTimerResolution();
}
QCoro::Task<> BoostModuleHooks::_checkHidusbfStatus() {
    return route(kPollingRateTab)._checkHidusbfStatus();
}
QCoro::Task<> BoostModuleHooks::_showGpuInstallSuccessDialog(QString message) {
    // The text is taken by value and moved on, which spares a second copy.
    return route(kDriversTab)._showGpuInstallSuccessDialog(std::move(message));
}
QCoro::Task<> BoostModuleHooks::_autoCreateFirstLaunchBackup() {
    return route(kBackupsTab)._autoCreateFirstLaunchBackup();
}

// --- Five-second tick ---

bool BoostModuleHooks::_gameBoostRuntimeActive() const {
    // Goes to the same owner as _captureRirIzeroLaunchDefaults(), so one module holds both the
    // captured defaults and the running state.
    return route(kRirIzeroTab)._gameBoostRuntimeActive();
}
bool BoostModuleHooks::_rirIzeroRunning() const {
    return route(kRirIzeroTab)._rirIzeroRunning();
}
QCoro::Task<> BoostModuleHooks::_refreshTimerResolutionPeriodic() {
    // Shares its owner with _restorePersistentTimerResolution() from the screen start.
    return route(kLowLatencyTab)._refreshTimerResolutionPeriodic();
}

// --- Screen end ---

void BoostModuleHooks::releaseChatControllers() {
    // The end hooks are forwarded unconditionally, one call each; their order is left to the
    // caller.
    route(kChatTab).releaseChatControllers();
}
void BoostModuleHooks::_stopControllerPolling() {
    route(kControllerTab)._stopControllerPolling();
}
void BoostModuleHooks::disconnectController() {
    route(kControllerTab).disconnectController();
}
void BoostModuleHooks::cancelControllerTimers() {
    route(kControllerTab).cancelControllerTimers();
}
void BoostModuleHooks::releaseControllerNotifiers() {
    route(kControllerTab).releaseControllerNotifiers();
}

}  // namespace vantrel
