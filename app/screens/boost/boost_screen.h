#pragma once

#include "app/models/system_info.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/boost_tab_hooks.h"
#include "app/screens/boost/boost_tab_ids.h"

#include <QColor>
#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QLabel;
class QVBoxLayout;

namespace vantrel {

namespace boostnav {
class NavItem;
class NavGroup;
}  // namespace boostnav

// One entry of the tab table; its index is the tab id.
struct TabDef {
    QString label;
    QString icon;  // name of a boost icon
};

// One navigation group, with its tabs in display order.
struct TabGroupDef {
    QString id;
    QString title;
    QString icon;
    QList<int> tabs;
};

const std::array<TabDef, kTabCount>& tabTable();
const QList<int>& primaryTabs();        // "Acces rapide": overview, RirIzero, chat
const QList<TabGroupDef>& tabGroups();  // the eight groups, in display order

// The probes the screen reads; tests answer in their place.
struct BoostScreenProbes {
    std::function<QCoro::Task<PcConfigInfo>()> getPcConfig;
    std::function<QCoro::Task<QList<RamModuleInfo>>()> getRamModules;
    std::function<QCoro::Task<SystemInfoCombined>()> getSystemInfoCombined;
    static BoostScreenProbes live();
};

// The boost screen ("Mode Boost"): header, side navigation, the current tab's view, the five-second
// system refresh and the boost tutorial. It hosts the tabs of every optimisation, maintenance,
// benchmark, controller and assistant feature; tabs change only through _selectTab, which runs the
// hooks that report, store, start and stop their loops and load their data.
class BoostScreen : public QWidget {
    Q_OBJECT
public:
    struct Args {
        int initialTab = 0;
        std::optional<QString> startupMessage = {};
        std::function<void()> onStartupMessageShown = {};
        // How long after the start the other tabs' data is loaded in the background. Tests that
        // count the runs of one load put it out of their way.
        std::chrono::milliseconds warmUpDelay = std::chrono::milliseconds(700);
    };

    BoostScreen(Args args, BoostScreenEnvironment& environment,
                std::unique_ptr<BoostTabHooks> hooks = nullptr,
                BoostScreenProbes probes = BoostScreenProbes::live(), QWidget* parent = nullptr);
    ~BoostScreen() override;

    // --- Navigation ---
    // The one way to change tab with its hooks (see the order in the source).
    QCoro::Task<> _selectTab(int id);
    int currentTab() const { return _currentTab; }
    // Direct change without hooks, only for RirIzero's first-run prompt. Everything else, the benchmark
    // run's own moves between its tabs included, goes through _selectTab so the watchdog, the stored tab
    // and the tab loops follow.
    void setCurrentTabDirect(int id);
    bool isGroupExpanded(const QString& groupId) const { return _expandedGroups.contains(groupId); }
    void toggleGroup(const QString& groupId);

    // --- Shared state the tabs read ---
    QColor accentColor() const;
    const std::optional<PcConfigInfo>& pcConfig() const { return _pcConfig; }
    const QList<RamModuleInfo>& ramModules() const { return _ramModules; }
    bool ramModulesLoaded() const { return _ramModulesLoaded; }
    const QList<DiskUsageInfo>& disks() const { return _disks; }
    int processCount() const { return _processCount; }
    QString userProfile() const { return _userProfile; }
    bool appResumed() const { return _appResumed; }
    // The tabs' hooks: a module reaches another tab's documented operation (a load) through them.
    BoostTabHooks& hooks() { return *_hooks; }
    BoostScreenEnvironment& environment() const { return _env; }

    // Reads the process count and the disks again now, as the tick would (after a memory purge); nothing
    // once the screen is being closed.
    void requestSystemInfoRefresh();

    // --- Shared view parts ---
    // The neutral snackbar of every tab (2 s, floating); the text alone tells success from failure.
    void _snack(const QString& message);

    // --- Lifecycle ---
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // One five-second tick; skipped while the previous tick's readings still run.
    void _onRefreshTick();
    bool refreshInFlight() const { return _systemInfoInFlight || _timerRefreshInFlight; }
    QTimer* refreshTimer() const { return _refreshTimer; }

    // --- Tutorial ---
    bool showBoostTutorial() const { return _showBoostTutorial; }
    void setShowBoostTutorial(bool show);
    QList<BoostTutorialStep> boostTutorialSteps() const;

signals:
    // The shared state changed; views of the current tab rebuild from it.
    void changed();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initState();
    void dispose();
    void rebuild();
    void afterFirstFrame();

    QWidget* _header();
    QWidget* _chipStat();
    QWidget* _sideNav();
    QWidget* _buildPrimaryNav();
    QWidget* _buildNavGroup(const TabGroupDef& group);
    QWidget* _buildNavItem(int tabId);
    QWidget* _body();
    QWidget* _tabView(int id, QWidget* parent);
    QWidget* _tabPlaceholder(int id, QWidget* parent);
    void showTabView();
    void updateNavigation();
    void updateOverlays();
    void finishTutorial();

    QCoro::Task<> _loadPcConfig();
    QCoro::Task<> _loadRamModules();
    QCoro::Task<> _refreshSystemInfo();
    QCoro::Task<> _runTick();
    QCoro::Task<> _warmBoostDataInBackground();
    QCoro::Task<> _driverReportAfterFirstFrame();
    QCoro::Task<> _tutorialAfterFirstFrame();

    Args _args;
    BoostScreenEnvironment& _env;
    std::unique_ptr<BoostTabHooks> _hooks;
    BoostScreenProbes _probes;

    // Shell fields.
    int _currentTab = 0;
    bool _appResumed = true;
    QSet<QString> _expandedGroups;
    bool _showBoostTutorial = false;
    std::optional<PcConfigInfo> _pcConfig;
    QList<DiskUsageInfo> _disks;
    int _processCount = 0;
    QList<RamModuleInfo> _ramModules;
    bool _ramModulesLoaded = false;
    QTimer* _refreshTimer = nullptr;
    QString _userProfile;
    bool _systemInfoInFlight = false;
    bool _timerRefreshInFlight = false;
    bool _firstFrameSeen = false;
    bool _disposed = false;

    // Tutorial targets.
    QPointer<QWidget> _tutBoostHelpKey;
    QPointer<QWidget> _tutBoostSideNavKey;
    QPointer<QWidget> _tutBoostBodyKey;
    QPointer<QWidget> _tutBoostStatsKey;  // carried by no part: the step shows centred

    // Views.
    QLabel* _procChipText = nullptr;
    QWidget* _bodyPanel = nullptr;
    QVBoxLayout* _bodyLayout = nullptr;
    QPointer<QWidget> _tabViewWidget;
    int _shownTabView = -1;
    QList<boostnav::NavItem*> _navItems;
    QList<boostnav::NavGroup*> _navGroups;
    QWidget* _primaryNav = nullptr;
    QPointer<QWidget> _tutorialOverlay;
    QPointer<QWidget> _calibOverlay;
};

}  // namespace vantrel
