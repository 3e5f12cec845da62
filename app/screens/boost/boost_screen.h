#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/system_info.h"
#include "app/platform/process_table.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/boost_tab_host.h"
#include "app/screens/boost/boost_tab_registry.h"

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
#include <utility>

class QTimer;
class QLabel;
class QVBoxLayout;

namespace vantrel {

class SystemReadings;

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
const QList<int>& primaryTabs();        // "Accès rapide": overview, RirIzero, chat
const QList<TabGroupDef>& tabGroups();  // the eight groups, in display order

// The probes the screen reads; tests answer in their place.
struct BoostScreenProbes {
    std::function<QCoro::Task<PcConfigInfo>()> getPcConfig;
    std::function<QCoro::Task<QList<RamModuleInfo>>()> getRamModules;
    std::function<QCoro::Task<SystemInfoCombined>()> getSystemInfoCombined;
    // The system's process table, read on every refresh (no program started); none: never read.
    std::function<platform::ProcessTableCount()> countProcesses;
    static BoostScreenProbes live();
};

// The boost screen ("Mode Boost"): header, side navigation, the current tab's view, the five-second
// system refresh and the boost tutorial. It hosts the tabs of every optimisation, maintenance,
// benchmark, controller and assistant feature as tab modules, which it calls through the hooks of
// BoostTabModule in a fixed sequence (opening, tab change, tick, closing) and which reach it as their
// BoostTabHost. Tabs change only through _selectTab, which reports and stores the tab, then runs the
// hooks that start and stop the tabs' loops and load their data.
class BoostScreen : public QWidget, public BoostTabHost {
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

    BoostScreen(Args args, BoostScreenEnvironment& environment, BoostModuleList modules = {},
                BoostScreenProbes probes = BoostScreenProbes::live(), QWidget* parent = nullptr);
    ~BoostScreen() override;

    // --- Navigation ---
    // The one way to change tab with its hooks (see the order in the source).
    QCoro::Task<> _selectTab(int id);
    int currentTab() const override { return _currentTab; }
    // Direct change without hooks, only for RirIzero's first-run prompt. Everything else, the benchmark
    // run's own moves between its tabs included, goes through _selectTab so the watchdog, the stored tab
    // and the tab loops follow.
    void setCurrentTabDirect(int id);
    bool isGroupExpanded(const QString& groupId) const { return _expandedGroups.contains(groupId); }
    void toggleGroup(const QString& groupId);
    // Opens the navigation group that holds the tab, if any (the quick-access tabs have none to open).
    void expandGroupOf(int tabId);

    // --- Shared state ---
    QColor accentColor() const override;
    // The readings every tab may show (SystemReadings in the shared state).
    const std::optional<PcConfigInfo>& pcConfig() const;
    const QList<RamModuleInfo>& ramModules() const;
    bool ramModulesLoaded() const;
    const QList<DiskUsageInfo>& disks() const;
    std::optional<int> processCount() const;
    const QString& userProfile() const;
    bool appResumed() const { return _appResumed; }
    // The tab modules, which module serves which tab, and the state they share.
    BoostTabRegistry& tabs() { return *_tabs; }
    BoostScreenEnvironment& environment() const { return _env; }

    // --- Shared view parts ---
    // The neutral snackbar of every tab (2 s, floating); a failure goes through showFailure.
    void _snack(const QString& message);

    // --- BoostTabHost, for the tab modules ---
    QWidget& widget() override { return *this; }
    QCoro::Task<> selectTab(int tabId) override { return _selectTab(tabId); }
    void showMessage(const QString& text) override { _snack(text); }
    void showFailure(const QString& text) override;
    void overlayChanged() override;
    void refreshReadings() override;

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
    void updateProcChip();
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
    QCoro::Task<> _refreshTabsPeriodic();
    QCoro::Task<> _driverReportAfterFirstFrame();
    QCoro::Task<> _tutorialAfterFirstFrame();

    SystemReadings& readings() const;

    Args _args;
    BoostScreenEnvironment& _env;
    std::unique_ptr<BoostTabRegistry> _tabs;
    BoostScreenProbes _probes;

    // Shell fields.
    int _currentTab = 0;
    int _openedOn = 0;  // the tab the screen opened on, loaded then
    bool _appResumed = true;
    QSet<QString> _expandedGroups;
    bool _showBoostTutorial = false;
    QTimer* _refreshTimer = nullptr;
    bool _systemInfoInFlight = false;
    bool _timerRefreshInFlight = false;
    bool _firstFrameSeen = false;
    bool _disposed = false;

    // Tutorial targets.
    QPointer<QWidget> _tutBoostHelpKey;
    QPointer<QWidget> _tutBoostSideNavKey;
    QPointer<QWidget> _tutBoostBodyKey;
    QPointer<QWidget> _tutBoostStatsKey;

    // Views.
    QLabel* _procChipText = nullptr;
    QLabel* _procChipDot = nullptr;
    QWidget* _bodyPanel = nullptr;
    QVBoxLayout* _bodyLayout = nullptr;
    QPointer<QWidget> _tabViewWidget;
    int _shownTabView = -1;
    QList<boostnav::NavItem*> _navItems;
    QList<boostnav::NavGroup*> _navGroups;
    QWidget* _primaryNav = nullptr;
    QPointer<QWidget> _tutorialOverlay;
    // The overlays of the modules that show one, in module order.
    QList<std::pair<QPointer<BoostTabModule>, QPointer<QWidget>>> _moduleOverlays;
};

}  // namespace vantrel
