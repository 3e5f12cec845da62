/*
 * Builds the frame of the boost screen (header, side navigation, body) and drives the tab modules
 * behind it through start, tab changes, a five-second refresh and shutdown. Changes of state set a
 * field and call rebuild, which brings the process chip, the navigation, the tab view and the
 * overlays in line with the fields and then emits changed. Readings used by several tabs live in
 * the registry's shared store, which the coroutines here fill. A coroutine that touches the screen
 * after a wait holds a QPointer and tests it first, since the screen may be gone by then. Modules
 * are made before the frame and destroyed after the views.
 */
#include "app/screens/boost/boost_screen.h"
#include "app/widgets/icons.h"

#include "app/common/async.h"
#include "app/common/settings_keys.h"
#include "app/platform/user_folders.h"
#include "app/screens/boost/boost_nav.h"
#include "app/screens/boost/shared/driver_install_report.h"
#include "app/screens/boost/shared/system_readings.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/runner.h"
#include "app/widgets/coachmark_overlay.h"
#include "app/widgets/icons.h"
#include "app/widgets/snack_queue.h"
#include "app/widgets/view_parts.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

namespace vantrel {

using namespace boostview;
using namespace std::chrono_literals;

namespace {

constexpr int kHeaderHeight = 56;
// A lower limit, not the final width: _sideNav widens the column when a title or label needs more.
constexpr int kSideNavWidth = 238;
const char* const kTag = "[BoostScreen]";

// The part of the window a tab's failures belong to (SnackRequest::scope).
QString tabScope(int tab) {
    // Tab 6 gives "tab:6". showFailure tags its messages with this, and _selectTab drops those
    // that belong to a tab other than the new one.
    return QStringLiteral("tab:%1").arg(tab);
}

}  // namespace

// A tab's id is its index in this table. Ids are also written to the settings, so a row put in the
// middle would shift the later tabs and make a saved id mean another one; row 2 holds its place
// for the same numbering. New tabs go at the end, together with kTabCount: fewer rows than that
// would still compile and leave blank entries.
const std::array<TabDef, kTabCount>& tabTable() {
    static const std::array<TabDef, kTabCount> k = {{
        {QStringLiteral("Vue d'ensemble"), QStringLiteral("dashboard")},
        {QStringLiteral("Rir Izero"), QStringLiteral("bolt")},
        {QStringLiteral("Module retiré"), QStringLiteral("dashboard")},
        {QStringLiteral("Températures"), QStringLiteral("thermometer")},
        {QStringLiteral("Nettoyage"), QStringLiteral("broom")},
        {QStringLiteral("Performances"), QStringLiteral("speed")},
        {QStringLiteral("Réseau"), QStringLiteral("network")},
        {QStringLiteral("Disques"), QStringLiteral("disk")},
        {QStringLiteral("Gros fichiers"), QStringLiteral("folder")},
        {QStringLiteral("Démarrage"), QStringLiteral("rocket")},
        {QStringLiteral("Services"), QStringLiteral("services")},
        {QStringLiteral("Optimisations"), QStringLiteral("tune")},
        {QStringLiteral("Drivers"), QStringLiteral("chip")},
        {QStringLiteral("Benchmark"), QStringLiteral("chart")},
        {QStringLiteral("Historique"), QStringLiteral("history")},
        {QStringLiteral("Comparer"), QStringLiteral("compare")},
        {QStringLiteral("Désinstallation"), QStringLiteral("trash")},
        {QStringLiteral("Faible Latence"), QStringLiteral("timer")},
        {QStringLiteral("Sauvegardes"), QStringLiteral("backup")},
        {QStringLiteral("Analyse"), QStringLiteral("analyse")},
        {QStringLiteral("Optimisation NVIDIA"), QStringLiteral("gpu")},
        {QStringLiteral("Manette"), QStringLiteral("gamepad")},
        {QStringLiteral("Dépannage"), QStringLiteral("wrench")},
        {QStringLiteral("Speedtest"), QStringLiteral("speed")},
        {QStringLiteral("Classement"), QStringLiteral("trophy")},
        {QStringLiteral("Polling Rate"), QStringLiteral("mouse")},
        {QStringLiteral("Chat IA"), QStringLiteral("chat")},
        {QStringLiteral("Mise à jour"), QStringLiteral("update")},
        {QStringLiteral("Optimisation AMD"), QStringLiteral("gpu")},
    }};
    return k;
}

// The entries of the block that stays open, in display order. They are in none of the groups
// below, so expandGroupOf does nothing for them.
const QList<int>& primaryTabs() {
    static const QList<int> k = {kOverviewTab, kRirIzeroTab, kChatTab};
    return k;
}

// List order is display order. A group's id is the key under which _expandedGroups remembers it as
// open and is part of its widgets' object names; the title is just shown. A tab in neither this
// list nor primaryTabs gets no entry in the navigation.
const QList<TabGroupDef>& tabGroups() {
    static const QList<TabGroupDef> k = {
        {QStringLiteral("safety"),
         QStringLiteral("Sécurité & sauvegardes"),
         QStringLiteral("shield"),
         {kAnalyseTab, kBackupsTab}},
        {QStringLiteral("system"),
         QStringLiteral("Entretien du PC"),
         QStringLiteral("broom"),
         {kTemperaturesTab, kCleanerTab, kDisksTab, kLargeFilesTab, kUninstallTab, kAppUpdatesTab}},
        {QStringLiteral("optim"),
         QStringLiteral("Fluidité & réglages"),
         QStringLiteral("tune"),
         {kPerformanceTab, kStartupTab, kServicesTab, kOptimisationsTab, kNvidiaTab, kAmdTab}},
        {QStringLiteral("network"),
         QStringLiteral("Réseau & pilotes"),
         QStringLiteral("network"),
         {kNetworkTab, kDriversTab}},
        {QStringLiteral("benchmark"),
         QStringLiteral("Benchmark"),
         QStringLiteral("chart"),
         {kBenchmarkTab, kBenchmarkHistoryTab, kBenchmarkCompareTab}},
        {QStringLiteral("speedtest"),
         QStringLiteral("Speedtest"),
         QStringLiteral("speed"),
         {kSpeedtestTab, kLeaderboardTab}},
        {QStringLiteral("depannage"),
         QStringLiteral("Dépannage"),
         QStringLiteral("wrench"),
         {kTroubleshootTab}},
        {QStringLiteral("peripheriques"),
         QStringLiteral("Manette"),
         QStringLiteral("gamepad"),
         {kControllerTab, kPollingRateTab}},
    };
    return k;
}

// The probes that read the real machine. The first three are awaited by their callers, while
// countProcesses answers directly on the calling thread.
BoostScreenProbes BoostScreenProbes::live() {
    BoostScreenProbes probes;
    probes.getPcConfig = [] { return BoostService::getPcConfig(); };
    probes.getRamModules = [] { return BoostService::getRamModules(); };
    probes.getSystemInfoCombined = [] { return BoostService::getSystemInfoCombined(); };
    probes.countProcesses = [] { return platform::countProcesses(); };
    return probes;
}

BoostScreen::BoostScreen(Args args, BoostScreenEnvironment& environment, BoostModuleList modules,
                         BoostScreenProbes probes, QWidget* parent)
    : QWidget(parent),
      _args(std::move(args)),
      _env(environment),
      _tabs(std::make_unique<BoostTabRegistry>()),
      _probes(std::move(probes)) {
    setObjectName(QStringLiteral("boostScreen"));
    // A plain QWidget subclass does not paint the background of its style sheet without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QWidget#boostScreen { background: %1; }"
                       " QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                       " QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 2px;"
                       " min-height: 30px; }"
                       " QScrollBar::handle:vertical:hover { background: rgba(255,255,255,70); }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(cssColor(palette::kBoostPage)));
    // Must come before initState, which asks the registry for modules and shared readings from its
    // first lines. A module made here meets a screen that has no frame, view or timer yet.
    _tabs->make(modules, *this, _env);
    initState();
}

BoostScreen::~BoostScreen() {
    // Stops the modules' work while the modules, the shared state and the widgets are all still
    // there.
    dispose();
    // The views read the state of the tab modules: views first, then the modules (with the state they
    // share) while the rest of the screen still stands.
    for (const auto& [module, overlay] : _moduleOverlays) delete overlay.data();
    // Left to QWidget, the view would be deleted as a child after this class's members are gone.
    // Deleting a null pointer does nothing, so a view that has already gone is no special case.
    delete _tabViewWidget.data();
    _tabs.reset();
}

// Asked from the environment at each call, so the next rebuild colours the navigation with a
// changed accent.
QColor BoostScreen::accentColor() const {
    const QColor accent = _env.accentColor();
    return accent.isValid() ? accent : palette::kDefaultAccent;
}

// The one object that the coroutines below write and the accessors read through. It is reached
// through the registry, so it is out of reach once the destructor has reset _tabs.
SystemReadings& BoostScreen::readings() const {
    return _tabs->shared().get<SystemReadings>();
}
const std::optional<PcConfigInfo>& BoostScreen::pcConfig() const {
    return readings().pcConfig();
}
const QList<RamModuleInfo>& BoostScreen::ramModules() const {
    return readings().ramModules();
}
bool BoostScreen::ramModulesLoaded() const {
    return readings().ramModulesLoaded();
}
const QList<DiskUsageInfo>& BoostScreen::disks() const {
    return readings().disks();
}
std::optional<int> BoostScreen::processCount() const {
    return readings().processCount();
}
const QString& BoostScreen::userProfile() const {
    return readings().userProfile();
}

// --- Start ---------------------------------------------------------------------------------------

void BoostScreen::initState() {
    // Lifecycle observer: only the active state counts as the foreground.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &BoostScreen::didChangeAppLifecycleState);

    // The removed tab becomes the overview. Another id outside the table is kept as it is, and
    // _tabView is what maps it to a view.
    _currentTab = _args.initialTab == kRemovedTab ? 0 : _args.initialTab;
    // The user sees where they are: the group of the tab the screen opens on is open.
    expandGroupOf(_currentTab);
    // The module hears this before the frame and its own view exist; the view is built by the
    // rebuild at the end.
    if (BoostTabModule* module = _tabs->serving(_currentTab)) module->openedOn(_currentTab);

    // The frame first, so the loads below only ever fill an existing view.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(_header());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_sideNav());
    row->addWidget(_body(), 1);
    root->addLayout(row, 1);

    fireAndForget(_loadPcConfig(), kTag);
    // The readings of the tabs start ahead of their startWork, which waits until the timer and the
    // user profile are set.
    _tabs->forEachTab([](BoostTabModule& module, int tab) { startTabWork(module.startReadings(tab)); });
    fireAndForget(_refreshSystemInfo(), kTag);
    fireAndForget(_loadRamModules(), kTag);

    _refreshTimer = new QTimer(this);
    // The tutorial's text promises this five-second period to the user, so the two change
    // together.
    _refreshTimer->setInterval(5000);
    connect(_refreshTimer, &QTimer::timeout, this, &BoostScreen::_onRefreshTick);
    _refreshTimer->start();

    // USERPROFILE, else the home folder, so the large-file scan starts somewhere real on every system.
    const QString profile = UserFolders::userProfile();
    readings().setUserProfile(profile.isEmpty() ? QStringLiteral("C:\\Users") : profile);

    // Placed after setUserProfile, so that a module's work finds the folder filled in.
    _tabs->forEachTab([](BoostTabModule& module, int tab) { startTabWork(module.startWork(tab)); });
    // The tab the screen opens on (a saved tab, a restart, a graphics recovery) is read as a chosen one
    // is: a view shown before its data was asked for would take "nothing read" for "nothing there".
    _openedOn = _currentTab;
    if (BoostTabModule* module = _tabs->serving(_currentTab)) startTabWork(module->ensureLoaded(_currentTab));
    fireAndForget(_warmBoostDataInBackground(), kTag);

    // Builds the view of the opening tab. No frame has been painted yet, so it appears without the
    // fade.
    rebuild();
}

bool BoostScreen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !_firstFrameSeen) {
        // Set once, so later paints pass by. The zero timer lets this paint finish before anything
        // that may open dialogs or overlays runs.
        _firstFrameSeen = true;
        QTimer::singleShot(0, this, &BoostScreen::afterFirstFrame);
    }
    return handled;
}

void BoostScreen::afterFirstFrame() {
    // The call was queued, and the screen may have been disposed in the meantime.
    if (_disposed) return;
    fireAndForget(_driverReportAfterFirstFrame(), kTag);
    fireAndForget(_tutorialAfterFirstFrame(), kTag);
    if (BoostTabModule* module = _tabs->serving(_currentTab)) module->firstFrameOn(_currentTab);
}

QCoro::Task<> BoostScreen::_driverReportAfterFirstFrame() {
    QPointer<BoostScreen> self(this);
    const QString message = _args.startupMessage.value_or(QString()).trimmed();
    if (message.isEmpty()) co_return;
    // Copied into the coroutine, so the callback is still whole after the two waits.
    const std::function<void()> onShown = _args.onStartupMessageShown;
    co_await QCoro::sleepFor(500ms);
    if (!self) co_return;  // the home screen keeps its copy for the next boost screen
    DriverInstallReport& report = _tabs->shared().get<DriverInstallReport>();
    if (report.served()) co_await report(message);
    if (!self) co_return;  // the home screen that asked may be gone with it
    if (onShown) onShown();
}

QCoro::Task<> BoostScreen::_tutorialAfterFirstFrame() {
    QPointer<BoostScreen> self(this);
    co_await QCoro::sleepFor(350ms);
    // The order matters: _env is reached through this, so self has to be tested first.
    if (!self || _env.boostTutorialSeen()) co_return;
    setShowBoostTutorial(true);
    // Tied to the same flag as the tutorial. finishTutorial sets it, so a screen closed before the
    // tutorial ends leaves it unset, and firstRun runs again at the next opening.
    _tabs->forEachTab([](BoostTabModule& module, int tab) { startTabWork(module.firstRun(tab)); });
}

QCoro::Task<> BoostScreen::_warmBoostDataInBackground() {
    QPointer<BoostScreen> self(this);
    co_await QCoro::sleepFor(_args.warmUpDelay);
    if (!self) co_return;
    // All at once, each guarded so that one failing load does not stop the others; then all awaited.
    // The tab the screen opened on was loaded then, as a chosen tab is: not a second time.
    std::vector<QCoro::Task<>> loads;
    const int openedOn = _openedOn;
    _tabs->forEachTab([&loads, openedOn](BoostTabModule& module, int tab) {
        if (tab != openedOn) loads.push_back(guardedTabWork(module.warmUp(tab)));
    });
    // The tasks are already running, as QCoro starts a task when it is called; this loop just
    // waits for the ends. Loads that wait 2, 3 and 1 seconds on outside work are through after
    // about 3, not 6.
    for (QCoro::Task<>& load : loads) co_await std::move(load);
}

QCoro::Task<> BoostScreen::_loadPcConfig() {
    QPointer<BoostScreen> self(this);
    const PcConfigInfo config = co_await _probes.getPcConfig();
    // The probe may outlast the screen, and readings() would then reach through a destroyed
    // object.
    if (!self) co_return;
    readings().setPcConfig(config);
    rebuild();
}

QCoro::Task<> BoostScreen::_loadRamModules() {
    QPointer<BoostScreen> self(this);
    std::optional<QList<RamModuleInfo>> modules;
    // Carries the failure out of the catch block, so that the check of self comes before the
    // readings are touched on either path.
    std::exception_ptr error;
    try {
        modules = co_await _probes.getRamModules();
    } catch (...) {
        // A reading that cannot run still ends the spinner: the tab then says why it could not read.
        error = std::current_exception();
    }
    if (!self) co_return;
    // An empty list is still a successful reading; a missing value is what marks a failure.
    if (modules) {
        readings().setRamModules(*modules);
    } else {
        const ReadFailure why = boosttabs::readFailure(error);
        qDebug().noquote() << kTag << "memory modules unavailable:" << why.why;
        readings().setRamModulesUnread(why);
    }
    rebuild();
}

namespace {

// Why the system reading failed: the runner's words (the disks tab has nothing else to tell the user).
ReadFailure systemInfoFailure(const std::exception_ptr& error) {
    // Covers a call without an exception. In _refreshSystemInfo both catch blocks set one, so
    // there the runner's own words are used.
    if (!error) return {QStringLiteral("la lecture a échoué"), true};
    return boosttabs::readFailure(error);
}

}  // namespace

QCoro::Task<> BoostScreen::_refreshSystemInfo() {
    QPointer<BoostScreen> self(this);
    // The count the header promises live comes from the process table, at once, before the rest of the
    // system reading.
    if (_probes.countProcesses) {
        // Runs before the first wait, so the count is stored and on the chip even when the slower
        // reading below fails.
        platform::ProcessTableCount table = _probes.countProcesses();
        readings().setProcessCount(table.count, std::move(table.failure));
        if (_procChipText) updateProcChip();  // whatever the rest of the reading gives next
    }
    // Set before the wait and cleared ahead of the test of the result, so a failed reading does
    // not leave it standing.
    _systemInfoInFlight = true;
    std::optional<SystemInfoCombined> info;
    std::exception_ptr error;
    // The two handlers differ in the log line, since what() exists just for standard exceptions;
    // both keep the error for the disks tab.
    try {
        info = co_await _probes.getSystemInfoCombined();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "system refresh failed:" << e.what();
        error = std::current_exception();
    } catch (...) {
        qDebug().noquote() << kTag << "system refresh failed";
        error = std::current_exception();
    }
    if (!self) co_return;
    _systemInfoInFlight = false;
    if (!info) {
        // The header keeps the last count, the disks tab the last list; without one it says why.
        readings().setSystemInfoFailed(systemInfoFailure(error));
        co_return;
    }
    // The combined reading supplies the disks here, with their own cause of failure; the process
    // count was set above from the process table.
    readings().setSystemInfo(info->disks, info->disksFailure);
    rebuild();
}

// Starts a reading at once, even while a module holds back the five-second refresh.
void BoostScreen::refreshReadings() {
    if (_disposed) return;
    fireAndForget(_refreshSystemInfo(), kTag);
}

// --- Five-second tick ----------------------------------------------------------------------------

void BoostScreen::_onRefreshTick() {
    if (_disposed) return;
    // Each of these conditions skips this one tick and leaves the timer running, so refreshing
    // resumes within five seconds of the last one clearing.
    if (_env.gameBoostPermanentActive()) return;
    for (const auto& module : _tabs->modules()) {
        if (module->holdsRefresh()) return;  // a boost is in force or a one-click run goes on
    }
    if (!_appResumed) return;  // no catch-up on return: the next tick refreshes
    // A reading slower than the period must not pile up processes behind it.
    if (refreshInFlight()) return;
    fireAndForget(_runTick(), kTag);
}

QCoro::Task<> BoostScreen::_runTick() {
    QPointer<BoostScreen> self(this);
    // Covers the tabs' part of the tick; the system reading started beside it has its own flag,
    // _systemInfoInFlight.
    _timerRefreshInFlight = true;
    // Calling it already starts the tabs' refreshes, so they run alongside the system reading, and
    // the wait comes after both are under way.
    auto tabs = _refreshTabsPeriodic();
    fireAndForget(_refreshSystemInfo(), kTag);
    co_await std::move(tabs);
    if (self) _timerRefreshInFlight = false;
}

QCoro::Task<> BoostScreen::_refreshTabsPeriodic() {
    std::vector<QCoro::Task<>> ticks;
    _tabs->forEachTab([&ticks](BoostTabModule& module, int tab) {
        // Guarded because a throw from one tab would end this wait early and leave
        // _timerRefreshInFlight set in _runTick.
        ticks.push_back(guardedTabWork(module.refreshTick(tab)));
    });
    for (QCoro::Task<>& tick : ticks) co_await std::move(tick);
}

void BoostScreen::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Inactive, hidden and suspended count alike, so moving the focus to another application
    // pauses the tick too.
    _appResumed = state == Qt::ApplicationActive;
}

// --- End -----------------------------------------------------------------------------------------

void BoostScreen::dispose() {
    if (_disposed) return;
    // Set before the modules are told: whatever they do while closing may come back into rebuild,
    // overlayChanged or refreshReadings, which then return at once.
    _disposed = true;
    disconnect(qApp, &QGuiApplication::applicationStateChanged, this,
               &BoostScreen::didChangeAppLifecycleState);
    // Two passes over the tabs: screenClosing reaches all of them before stopWork reaches the
    // first, with the refresh timer stopped in between.
    _tabs->forEachTab([](BoostTabModule& module, int tab) { module.screenClosing(tab); });
    // The tabs' failures leave with them; the window's own messages stay.
    dropSnacksOutside(this, QString());
    if (_refreshTimer) _refreshTimer->stop();
    _tabs->forEachTab([](BoostTabModule& module, int tab) { module.stopWork(tab); });
}

// --- Navigation ----------------------------------------------------------------------------------

QCoro::Task<> BoostScreen::_selectTab(int id) {
    QPointer<BoostScreen> self(this);
    // The removed tab cannot be chosen, and the call ends before a module is asked or anything is
    // saved.
    if (id == kRemovedTab) co_return;
    // The chosen tab may ask first (the network tab's warning); nothing changes until it answers.
    if (BoostTabModule* module = _tabs->serving(id)) {
        const bool accepted = co_await module->confirmShow(id);
        // The question may stay open for a long time, and the screen can be disposed or destroyed
        // under it. self is tested first because _disposed is a member.
        if (!self || _disposed || !accepted) co_return;
    }
    if (_disposed) co_return;

    // A failure on screen belongs to the tab it came from: shown over the next one, it would read as
    // that tab's.
    if (id != _currentTab) dropSnacksOutside(this, tabScope(id));
    // Set before rebuild, which takes the highlighted entry and the view to show from this field.
    _currentTab = id;
    rebuild();
    _env.updateWatchdogState(QStringLiteral("boost"), id);
    // Saved once the tab has accepted, so a refused tab does not become the one to come back to.
    _env.setAppSetting(settings_keys::kGpuRecoverySavedTab, id);

    // Every tab hears whether it is the one shown now, in tab order: the temperatures' refresh, the
    // controller's automatic scan, the polling rate's scan, measure and watch start or stop there.
    _tabs->forEachTab([id](BoostTabModule& module, int tab) {
        if (tab == id)
            module.tabShown(tab);
        else
            module.tabHidden(tab);
    });
    // First showing of a tab whose data is still missing: load it, not awaited.
    if (BoostTabModule* module = _tabs->serving(id)) startTabWork(module->ensureLoaded(id));
}

// Changes the field and the view and nothing else: no question to the module, no tabShown or
// tabHidden, no load and nothing saved. _selectTab is the full path.
void BoostScreen::setCurrentTabDirect(int id) {
    _currentTab = id;
    rebuild();
}

// Just adds to the set of open groups; the navigation follows at the next rebuild. A tab of the
// primary block matches no group and changes nothing.
void BoostScreen::expandGroupOf(int tabId) {
    for (const TabGroupDef& group : tabGroups()) {
        if (group.tabs.contains(tabId)) _expandedGroups.insert(group.id);
    }
}

void BoostScreen::toggleGroup(const QString& groupId) {
    // remove tells whether the id was in the set, so a group that was not open is inserted and an
    // open one is gone. Other groups keep their state.
    if (!_expandedGroups.remove(groupId)) _expandedGroups.insert(groupId);
    rebuild();
}

// Carries no tab scope, unlike showFailure, so the message is not tied to the tab on screen.
void BoostScreen::_snack(const QString& message) {
    showSnack(this, message);
}

// Tagged with the tab current at the time of the call, so choosing another tab takes the message
// down.
void BoostScreen::showFailure(const QString& text) {
    showSnack(this, text, boostview::SnackTone::Error, tabScope(_currentTab));
}

// For a module whose overlayShown answer has changed: brings the overlays up to date without a
// whole rebuild and without emitting changed.
void BoostScreen::overlayChanged() {
    if (_disposed) return;
    updateOverlays();
}

// --- Tutorial ------------------------------------------------------------------------------------

void BoostScreen::setShowBoostTutorial(bool show) {
    _showBoostTutorial = show;
    rebuild();
}

// Reached from both callbacks of the overlay, so the tutorial counts as seen whichever of them
// ended it, also after a replay from the help button.
void BoostScreen::finishTutorial() {
    setShowBoostTutorial(false);
    _env.setBoostTutorialSeen();
}

// The first value of a step is the widget it points at, and null means none; the steps without a
// target end in true, the others in false. The pointers are filled while the header, the
// navigation and the body are built, so the list is of use after that.
QList<BoostTutorialStep> BoostScreen::boostTutorialSteps() const {
    QList<BoostTutorialStep> steps;
    steps.append(
        {nullptr,
         QStringLiteral("Bienvenue dans le Mode Boost"),
         QStringLiteral("Voici l'espace d'optimisation, de surveillance et de nettoyage avancé de Vantrel. "
                        "Ce guide rapide vous montre les sections principales."),
         QStringLiteral("auto"),
         QStringLiteral("bolt"),
         {QStringLiteral("Vous pourrez relancer ce tutoriel à tout moment"),
          QStringLiteral("Cliquez sur Suivant pour découvrir chaque zone")},
         true});
    steps.append({_tutBoostStatsKey,
                  QStringLiteral("Surveillance temps réel"),
                  QStringLiteral(
                      "En haut, retrouvez le nombre de processus en cours, relu toutes les cinq "
                      "secondes. «\u00A0non lu\u00A0» : le système ne l'a pas donné, survolez-le pour savoir "
                      "pourquoi."),
                  QStringLiteral("bottom"),
                  QStringLiteral("chart"),
                  {},
                  false});
    // Repeats titles from tabGroups and labels from tabTable as plain text; a renamed tab or group
    // has to be renamed here too.
    steps.append({_tutBoostSideNavKey,
                  QStringLiteral("Navigation par catégories"),
                  QStringLiteral(
                      "Toutes les fonctions du Mode Boost sont regroupées ici en sections : Entretien du PC, "
                      "Fluidité & réglages, Réseau & pilotes, Benchmark, et Sécurité & sauvegardes."),
                  QStringLiteral("right"),
                  QStringLiteral("dashboard"),
                  {QStringLiteral("Vue d'ensemble : tableau de bord complet"),
                   QStringLiteral("Rir Izero : optimisation automatique en 1 clic"),
                   QStringLiteral("Nettoyage : suppression fichiers temporaires & caches"),
                   QStringLiteral("Optimisations : tweaks performance et latence")},
                  false});
    steps.append(
        {_tutBoostBodyKey,
         QStringLiteral("Zone d'action principale"),
         QStringLiteral("Le contenu de la section sélectionnée s'affiche ici. Chaque action donne un résumé "
                        "clair de ce qu'elle modifie avant exécution."),
         QStringLiteral("left"),
         QStringLiteral("tune"),
         {},
         false});
    steps.append(
        {nullptr,
         QStringLiteral("Sauvegardes & restauration"),
         QStringLiteral(
             "Avant tout boost agressif, créez une sauvegarde depuis l'onglet «\u00A0Sauvegardes\u00A0» : "
             "Vantrel capture l'état du registre, des services et du plan d'alimentation. En cas de "
             "souci (perte de FPS, instabilité), restaurez en 1 clic."),
         QStringLiteral("auto"),
         QStringLiteral("backup"),
         {QStringLiteral("Détection automatique des outils tiers (WinUtil, Atlas, Hone…)"),
          QStringLiteral("Point de restauration Windows créé en parallèle"),
          QStringLiteral("Restauration sélective ou globale")},
         true});
    steps.append(
        {_tutBoostHelpKey,
         QStringLiteral("Bouton «\u00A0?\u00A0» : revoir le tutoriel"),
         QStringLiteral("Ce bouton en haut à droite relance ce guide à tout moment. Pratique si vous voulez "
                        "retrouver les explications plus tard."),
         QStringLiteral("bottom"),
         QStringLiteral("help"),
         {},
         false});
    // Names tabs and their buttons in words, so it has to follow when one of them is renamed.
    steps.append(
        {nullptr,
         QStringLiteral("Vous êtes prêt !"),
         QStringLiteral(
             "Avant le premier boost, nous recommandons : 1) onglet Analyse → «\u00A0Lancer l'analyse\u00A0» "
             "2) onglet Sauvegardes → «\u00A0Sauvegarder\u00A0» 3) lancer Rir Izero. Bonne optimisation !"),
         QStringLiteral("auto"),
         QStringLiteral("star"),
         {},
         true});
    return steps;
}

// --- Views ---------------------------------------------------------------------------------------

void BoostScreen::rebuild() {
    // Recreates no frame: the navigation, the view and the overlays are touched where they differ
    // from the fields, which keeps repeated calls cheap. A call after dispose does nothing.
    if (_disposed) return;
    if (_procChipText) updateProcChip();
    updateNavigation();
    showTabView();
    updateOverlays();
    // Emitted last, so that a listener finds the navigation, the view and the overlays already up
    // to date.
    emit changed();
}

QWidget* BoostScreen::_header() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("boostHeader"));
    header->setFixedHeight(kHeaderHeight);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(
        QStringLiteral("QWidget#boostHeader { background: %1; border-bottom: 1px solid %2; }")
            .arg(cssColor(palette::kBoostPanel), cssColor(palette::kHairline)));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);

    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("boostLogo"));
    logo->setFixedSize(32, 32);
    const QPixmap logoPixmap = vantrelWindowIcon().pixmap(QSize(32, 32), devicePixelRatioF());
    // Without a usable window icon the label becomes a tinted tile with a bolt, centred because
    // the 18 px pixmap is smaller than the 32 px label.
    if (!logoPixmap.isNull()) {
        logo->setPixmap(logoPixmap);
    } else {
        logo->setAlignment(Qt::AlignCenter);
        logo->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                .arg(cssColor(withAlphaScaled(accentColor(), 0.2))));
        logo->setPixmap(namedIconPixmap(QStringLiteral("bolt"), accentColor(), 18, devicePixelRatioF()));
    }
    // The tutorial's skip button goes elsewhere: the product's mark and the screen's name stay in sight.
    keepClearOfCoachmarkSkip(logo);
    row->addWidget(logo);
    auto* title = makeLabel(QStringLiteral("Mode Boost"), 17, palette::kText, QFont::Bold, header);
    title->setObjectName(QStringLiteral("boostTitle"));
    keepClearOfCoachmarkSkip(title);
    row->addWidget(title);
    auto* beta = makeLabel(QStringLiteral("BETA"), 9.5, accentColor(), QFont::Bold, header);
    beta->setObjectName(QStringLiteral("boostBetaBadge"));
    beta->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px; padding: 2px 6px;")
                            .arg(cssColor(withAlphaScaled(accentColor(), 0.15))));
    row->addWidget(beta, 0, Qt::AlignVCenter);
    // Takes the free width, which pushes the process chip and the help button to the right edge.
    row->addStretch(1);
    row->addWidget(_chipStat(), 0, Qt::AlignVCenter);

    auto* help = _hoverBtn(
        {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
         namedIcon(QStringLiteral("help"), palette::kText), QString(), [this] { setShowBoostTutorial(true); },
         QStringLiteral("Revoir le tutoriel du Mode Boost"), 17},
        header);
    help->setObjectName(QStringLiteral("boostHelpButton"));
    // The tutorial names this button as the way to replay it.
    keepClearOfCoachmarkSkip(help);
    help->setFixedSize(34, 34);
    // The tutorial step about replaying the guide points at this widget.
    _tutBoostHelpKey = help;
    row->addWidget(help);
    return header;
}

QWidget* BoostScreen::_chipStat() {
    auto* chip = new QFrame(this);
    chip->setObjectName(QStringLiteral("procChip"));
    _tutBoostStatsKey = chip;
    // The style names the chip by its object name because QLabel is a QFrame too: a bare QFrame
    // rule would also draw the border around the dot and the text.
    chip->setStyleSheet(
        QStringLiteral("QFrame#procChip { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(withAlphaScaled(palette::kText, 0.05)), cssColor(palette::kHairline)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    _procChipDot = new QLabel(chip);
    _procChipDot->setObjectName(QStringLiteral("procChipDot"));
    _procChipDot->setFixedSize(7, 7);
    row->addWidget(_procChipDot);
    _procChipText = makeLabel(QString(), 11.5, palette::kText, QFont::DemiBold, chip);
    _procChipText->setObjectName(QStringLiteral("procChipText"));
    row->addWidget(_procChipText);
    // With no count stored yet, the chip starts out as "PROC non lu" until the first reading.
    updateProcChip();
    return chip;
}

// No count is never a figure: "non lu" with a grey dot, and the cause on hover.
void BoostScreen::updateProcChip() {
    // A count of 0 is a known figure and shows as "PROC 0" with a green dot; just a missing value
    // gives "non lu".
    const std::optional<int> count = processCount();
    const bool known = count.has_value();
    _procChipText->setText(QStringLiteral("PROC ") +
                           (known ? QString::number(*count) : QStringLiteral("non lu")));
    QString why;
    if (!known) {
        // Tells a reading that failed, with its cause, from one that has not come in yet.
        const QString& failure = readings().processCountFailure();
        why = failure.isEmpty() ? QStringLiteral("Nombre de processus non lu : pas encore de lecture.")
                                : QStringLiteral("Nombre de processus non lu : ") + failure;
    }
    // Set in both cases, so that a count that can be read again clears the cause left by an
    // earlier failure.
    _procChipText->setToolTip(why);
    _procChipDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;")
                                    .arg(known ? QStringLiteral("#22C55E") : cssColor(palette::kDimText)));
    _procChipDot->setProperty("live", known);
}

QWidget* BoostScreen::_sideNav() {
    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("boostSideNav"));
    nav->setAttribute(Qt::WA_StyledBackground);
    nav->setStyleSheet(QStringLiteral("QWidget#boostSideNav { background: %1; border-right: 1px solid %2; }")
                           .arg(cssColor(palette::kBoostPanel), cssColor(palette::kHairline)));
    _tutBoostSideNavKey = nav;
    auto* column = new QVBoxLayout(nav);
    column->setContentsMargins(0, 8, 0, 10);
    column->setSpacing(6);

    auto* scroll = new QScrollArea(nav);
    scroll->setObjectName(QStringLiteral("boostNavScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The list is not meant to scroll sideways: the column is sized to the widest entry at the
    // end, and the labels cut themselves with an ellipsis if that is not enough.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       " QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(10, 4, 14, 4);
    listColumn->setSpacing(4);
    listColumn->addWidget(_buildPrimaryNav());
    for (const TabGroupDef& group : tabGroups()) {
        // A group with no tab left to show gives null and takes no place in the list.
        if (QWidget* view = _buildNavGroup(group)) listColumn->addWidget(view);
    }
    listColumn->addStretch(1);
    scroll->setWidget(list);
    // The list takes the width the viewport has: at its own minimum it was wider, and ran under the
    // scroll bar, the current item's accent border included. The gutter swaps for the bar, so the
    // items keep one width whether it shows or not.
    list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A range above zero means that the bar is showing. With the 8 px bar of the screen's style
    // sheet, 2 + 8 fills the same 10 px that the margin takes without it.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, list,
            [listColumn](int min, int max) { listColumn->setContentsMargins(10, 4, max > min ? 2 : 10, 4); });
    listColumn->setContentsMargins(10, 4, 10, 4);
    column->addWidget(scroll, 1);
    // Wide enough for every group title and tab label whole, with the scroll bar's gutter: a font wider
    // than the designed one (DejaVu at 100 dpi) cut "Sécurité & sauvegardes" even on a wide window.
    int whole = 0;
    // The groups were made with the screen as parent, but the layout made them children of the
    // list, so they are found here. The primary block is among them.
    for (const boostnav::NavGroup* group : list->findChildren<boostnav::NavGroup*>())
        whole = std::max(whole, group->wholeWidth());
    const int gutter = std::max(10, 2 + scroll->verticalScrollBar()->sizeHint().width());
    // Left margin, widest group, gutter and one pixel more. A group of 230 px with a 10 px gutter
    // gives 251, while one of 210 px gives 231 and the column stays at 238.
    nav->setFixedWidth(std::max(kSideNavWidth, 10 + whole + gutter + 1));

    // Asks the environment to leave the mode; the screen does not close itself here.
    auto* leave =
        _hoverBtn({withAlphaScaled(palette::kText, 0.04), withAlphaScaled(palette::kText, 0.85),
                   withAlphaScaled(palette::kText, 0.09), namedIcon(QStringLiteral("back"), palette::kText),
                   QStringLiteral("Quitter le mode boost"), [this] { _env.setBoostMode(false); }, QString()},
                  nav);
    leave->setObjectName(QStringLiteral("leaveBoostButton"));
    // The way out of the screen stays in sight while the tutorial runs: its skip button goes elsewhere.
    keepClearOfCoachmarkSkip(leave);
    auto* leaveRow = new QHBoxLayout;
    leaveRow->setContentsMargins(10, 0, 10, 0);
    leaveRow->addWidget(leave);
    column->addLayout(leaveRow);
    return nav;
}

QWidget* BoostScreen::_buildPrimaryNav() {
    // Not collapsible, so it has no tap handler and needs no entry in _expandedGroups;
    // updateNavigation passes over it when it opens and closes groups.
    auto* block =
        new boostnav::NavGroup(TabGroupDef{QStringLiteral("primary"), QStringLiteral("Accès rapide"),
                                           QStringLiteral("bolt"), primaryTabs()},
                               /*collapsible=*/false, this);
    _primaryNav = block;
    // _buildNavItem returns a QWidget pointer but makes a NavItem, which is what this cast and the
    // one in _buildNavGroup depend on.
    for (int id : primaryTabs()) block->addItem(static_cast<boostnav::NavItem*>(_buildNavItem(id)));
    _navGroups.append(block);
    return block;
}

QWidget* BoostScreen::_buildNavGroup(const TabGroupDef& group) {
    QList<int> visible = group.tabs;
    visible.removeAll(kRemovedTab);
    if (visible.isEmpty()) return nullptr;
    // A copy with the filtered tabs, so the tabs the view reports for highlighting are the ones it
    // has entries for.
    TabGroupDef shown = group;
    shown.tabs = visible;
    auto* view = new boostnav::NavGroup(shown, /*collapsible=*/true, this);
    connect(view, &boostnav::NavGroup::headerTapped, this, [this, id = group.id] { toggleGroup(id); });
    for (int id : visible) view->addItem(static_cast<boostnav::NavItem*>(_buildNavItem(id)));
    _navGroups.append(view);
    return view;
}

QWidget* BoostScreen::_buildNavItem(int tabId) {
    // Indexed without a range check: the ids have to come from primaryTabs or tabGroups and lie
    // within the table.
    const TabDef& def = tabTable()[tabId];
    auto* item = new boostnav::NavItem(tabId, def.label, def.icon, this);
    // The tap goes through _selectTab, where the module may refuse. The entry lights up from
    // updateNavigation once the tab has really changed, not from the tap.
    connect(item, &boostnav::NavItem::tapped, this,
            [this, tabId] { fireAndForget(_selectTab(tabId), kTag); });
    _navItems.append(item);
    return item;
}

void BoostScreen::updateNavigation() {
    const QColor accent = accentColor();
    for (boostnav::NavItem* item : _navItems) item->setState(item->tabId() == _currentTab, accent);
    for (boostnav::NavGroup* group : _navGroups) {
        // Also set on a closed group, so the header shows where the current tab is while its entry
        // is hidden.
        group->setHighlighted(group->tabs().contains(_currentTab), accent);
        // _expandedGroups decides and the views follow. Choosing a tab does not add to the set, so
        // a group that the user has closed stays closed.
        if (group->collapsible()) group->setOpen(_expandedGroups.contains(group->groupId()));
    }
}

QWidget* BoostScreen::_body() {
    // Starts out empty; showTabView fills it and swaps its content.
    _bodyPanel = new QWidget(this);
    _bodyPanel->setObjectName(QStringLiteral("boostBody"));
    _tutBoostBodyKey = _bodyPanel;
    _bodyLayout = new QVBoxLayout(_bodyPanel);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    return _bodyPanel;
}

void BoostScreen::showTabView() {
    // Nothing to do before the body exists or while the current tab's view is in place. This is
    // what keeps a rebuild from making the view anew and losing its state.
    if (!_bodyLayout || (_tabViewWidget && _shownTabView == _currentTab)) return;
    if (_tabViewWidget) {
        _bodyLayout->removeWidget(_tabViewWidget);
        _tabViewWidget->hide();
        // Deleted from the event loop and not here, since the tab change may come from a click
        // inside this very view, whose handler is still running.
        _tabViewWidget->deleteLater();
    }
    _shownTabView = _currentTab;
    QWidget* view = _tabView(_currentTab, _bodyPanel);
    _tabViewWidget = view;
    _bodyLayout->addWidget(view);
    if (!_firstFrameSeen) return;  // the first view appears at once
    // Cross-fade of the new tab (180 ms); the effect is removed afterwards, it slows painting.
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0.0);
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", view);
    fade->setDuration(180);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The view is the context object, so the call drops away if the view is destroyed during the
    // fade.
    connect(fade, &QPropertyAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* BoostScreen::_tabView(int id, QWidget* parent) {
    // Tab 2 and ids outside the table show tab 0's view.
    const int shown = id >= 0 && id < kTabCount && id != kRemovedTab ? id : kOverviewTab;
    BoostTabModule* module = _tabs->serving(shown);
    QWidget* view = module ? module->buildTabView(shown, parent) : nullptr;
    if (!view) view = _tabPlaceholder(shown, parent);  // no module serves the tab (yet)
    // Holds the id that was asked for, not the one shown: id 40 gets the overview's view with
    // tabId 40.
    view->setProperty("tabId", id);
    return view;
}

QWidget* BoostScreen::_tabPlaceholder(int id, QWidget* parent) {
    // Needs an id within the table; _tabView has already replaced the others by the overview.
    const TabDef& def = tabTable()[id];
    auto [view, column] =
        tabPage({.objectName = QStringLiteral("tabPlaceholder"), .bottom = 22, .spacing = 18}, parent);
    column->addWidget(_tabHeader(def.label, QStringLiteral("Bientôt disponible"),
                                 namedIcon(def.icon, accentColor()), accentColor(), view));
    column->addWidget(_infoBanner(
        QStringLiteral("Cette section arrive dans une prochaine version de Vantrel."), accentColor(), view));
    column->addStretch(1);
    return view;
}

void BoostScreen::updateOverlays() {
    // The modules' overlays (a calibration wizard) over the base, in module order.
    for (const auto& module : _tabs->modules()) {
        // The list pairs a module with its overlay, at most one for each, and the search tells
        // whether this module's is already up.
        auto found = std::find_if(_moduleOverlays.begin(), _moduleOverlays.end(),
                                  [&module](const auto& entry) { return entry.first == module.get(); });
        const bool shown = module->overlayShown();
        if (shown && found == _moduleOverlays.end()) {
            QWidget* overlay = module->buildOverlay(this);
            // A module that gives no overlay is not entered in the list, so it is asked again at
            // the next update.
            if (!overlay) continue;
            overlay->setGeometry(rect());
            overlay->show();
            // Overlays sit on the screen outside its layout, so they are sized by hand and raised
            // over the header, the navigation and the body.
            overlay->raise();
            _moduleOverlays.append({module.get(), overlay});
        } else if (!shown && found != _moduleOverlays.end()) {
            // The overlay may have been destroyed already; its entry is removed all the same, so
            // that the module can show a new one later.
            if (found->second) found->second->deleteLater();
            _moduleOverlays.erase(found);
        }
    }
    // The tutorial covers everything.
    if (_showBoostTutorial && !_tutorialOverlay) {
        _tutorialOverlay = _env.createTutorialOverlay(
            this, boostTutorialSteps(), [this] { finishTutorial(); }, [this] { finishTutorial(); });
        // The environment may give no overlay; the screen then goes on without one.
        if (_tutorialOverlay) {
            _tutorialOverlay->setGeometry(rect());
            _tutorialOverlay->show();
        }
    } else if (!_showBoostTutorial && _tutorialOverlay) {
        _tutorialOverlay->hide();
        // The order to close comes from a callback of the overlay itself, so it is hidden now and
        // deleted once that call has returned.
        _tutorialOverlay->deleteLater();
        // Cleared so that the help button can have a new overlay made.
        _tutorialOverlay = nullptr;
    }
    // Raised last, because a module's overlay opened above may have just put itself on top.
    if (_tutorialOverlay) _tutorialOverlay->raise();
}

void BoostScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout holds the overlays, so without this they would keep their old size and leave part
    // of a larger screen uncovered.
    for (const auto& [module, overlay] : _moduleOverlays) {
        if (overlay) overlay->setGeometry(rect());
    }
    if (_tutorialOverlay) _tutorialOverlay->setGeometry(rect());
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_boost_screen.cpp"
