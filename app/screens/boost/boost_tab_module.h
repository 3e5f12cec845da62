#pragma once

#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/boost_state_store.h"
#include "app/screens/boost/boost_tab_host.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace vantrel {

class BoostScreenEnvironment;

// What a tab module is given when its boost screen makes it.
struct BoostModuleContext {
    BoostTabHost& host;
    BoostScreenEnvironment& environment;
    // State of this screen that several tabs read and write (types under app/screens/boost/shared/).
    BoostStateStore& shared;
};

// One group of tabs of the boost screen: it owns the group's state for as long as the screen lives and
// builds the views of its tabs. The screen destroys a tab's view on every switch, never the module, so
// work started in a tab (a scan, a queue, a run) goes on while the user visits other tabs and its view
// shows it as it is now when the user comes back.
//
// The screen calls the hooks below in a fixed sequence, the same for every module; each call names the
// tab it is for, and a module serving several tabs gets one call per tab, tabs in ascending order (the
// tabs of other modules in between). Every hook does nothing by default: override those your tabs need
// (README.md beside this file maps each tab's calls onto them). A hook that returns a task starts work
// the screen runs for it: what that work raises is logged and swallowed (guardedTabWork), so the tab
// reports its own failures. A void hook returns at once; async work it starts goes through
// startTabWork.
//
// Lifetime: made (a child of the screen) while the screen is constructed, before its first hook and
// before any view exists; destroyed with the screen, after the closing hooks and its current view. A
// coroutine of a module starts with `QPointer self(this)` and returns quietly when self is gone after a
// wait. The destructor stops what the module still runs and touches neither the screen nor a view.
class BoostTabModule : public QObject {
    Q_OBJECT
public:
    explicit BoostTabModule(const BoostModuleContext& context);
    ~BoostTabModule() override;

    // The tabs whose views and hooks this module serves.
    virtual QList<int> tabIds() const = 0;
    // The view of one of its tabs, made anew each time the tab becomes current; nullptr: the screen's
    // placeholder.
    virtual QWidget* buildTabView(int tabId, QWidget* parent);

    // --- Opening: the screen's constructor and first frame; no task is awaited unless said ---
    // 1. The screen opens on this tab (only that tab); nothing is painted, reported or stored yet. Start
    //    what the tab runs from the first moment.
    virtual void openedOn(int tabId) {}
    // 2. Every tab: readings the screen takes at once, beside its own (configuration, memory modules).
    virtual QCoro::Task<> startReadings(int tabId);
    // 3. Every tab, once the refresh timer runs: start work (restores, status checks, saved lists).
    //    Then the tab the screen opens on hears ensureLoaded, as a chosen tab does (below): a screen
    //    reopened on a tab after a restart reads it like any other visit.
    virtual QCoro::Task<> startWork(int tabId);
    // 4. Every tab, 700 ms after the start (not when the screen closed before): background loads so
    //    that the tab has its data before it is first shown. All are started at once, then awaited.
    virtual QCoro::Task<> warmUp(int tabId);
    // 5. The first painted frame shows this tab (only that tab).
    virtual void firstFrameOn(int tabId) {}
    // 6. Every tab: the first-run tutorial came up (350 ms after the first frame), once per screen.
    virtual QCoro::Task<> firstRun(int tabId);

    // --- Tab change (BoostScreen::_selectTab), in this order ---
    // 1. The chosen tab, before anything changes: false keeps the tab as it is (nothing is reported,
    //    stored or called). Asked again on every selection, also of the tab already shown.
    virtual QCoro::Task<bool> confirmShow(int tabId);
    // 2. After the report to the watchdog and the stored tab: every tab, ascending, hears whether it is
    //    the one shown now; hidden comes on every change, also to a tab that was not shown. Start and
    //    stop the tab's loops here.
    virtual void tabShown(int tabId) {}
    virtual void tabHidden(int tabId) {}
    // 3. The chosen tab: load its data when it is still missing. Not awaited. Also the tab the screen
    //    opens on, after startWork: a load that startWork started may still run then.
    virtual QCoro::Task<> ensureLoaded(int tabId);

    // --- The five-second refresh ---
    // While any module says so, the tick does nothing (a boost that must not be disturbed is in force).
    virtual bool holdsRefresh() const { return false; }
    // Every tab, with the screen's own system reading; the next tick waits until all have ended.
    virtual QCoro::Task<> refreshTick(int tabId);

    // --- Closing: the screen's end, in this order ---
    // 1. Every tab: release what the views borrowed (input texts, scroll positions, animations).
    virtual void screenClosing(int tabId) {}
    // 2. Every tab, once the refresh timer stopped: stop every loop, timer, device link and watcher.
    virtual void stopWork(int tabId) {}

    // --- An overlay over the whole screen (header, navigation, body), under the tutorial ---
    // Asked on every rebuild of the screen and after host().overlayChanged(); the screen builds the
    // overlay when this turns true and deletes it when it turns false.
    virtual bool overlayShown() const { return false; }
    virtual QWidget* buildOverlay(QWidget* parent);

    // The theme's accent colour, for the views.
    QColor accentColor() const { return _host.accentColor(); }

signals:
    // The module's state changed; its views rebuild from it.
    void changed();

protected:
    BoostTabHost& host() const { return _host; }
    BoostScreenEnvironment& environment() const { return _environment; }
    // What outlives this screen (the engine's session).
    BoostSession& session() const;
    // The screen's T that several tabs share, made on first use.
    template <typename T>
    T& shared() const {
        return _shared.get<T>();
    }

private:
    BoostTabHost& _host;
    BoostScreenEnvironment& _environment;
    BoostStateStore& _shared;
};

// Makes one module for a screen; the list the engine gives the screen holds one per tab group.
using BoostModuleFactory = std::function<std::unique_ptr<BoostTabModule>(const BoostModuleContext&)>;

// A tab's work that must not end its caller: what it raises is logged and swallowed, since each tab
// reports its own failures in its view.
QCoro::Task<> guardedTabWork(QCoro::Task<> task);
// Starts a tab's work that nobody waits for (from a void hook), guarded as above.
void startTabWork(QCoro::Task<> task);

}  // namespace vantrel
