#pragma once

#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/boost_state_store.h"
#include "app/screens/boost/boost_tab_hooks.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace vantrel {

class BoostScreen;
class BoostScreenEnvironment;

// What a tab module is given when its boost screen makes it.
struct BoostModuleContext {
    BoostScreen& screen;
    BoostScreenEnvironment& environment;
    // State of this screen that several tabs read and write (types under app/screens/boost/shared/).
    BoostStateStore& shared;
};

// One group of tabs of the boost screen: it owns the group's state for as long as the screen lives,
// builds the views of its tabs and overrides the hooks of its tabs (the tab each hook belongs to is
// named in BoostTabHooks). The screen destroys a tab's view on every switch, never the module, so work
// started in a tab (a scan, a queue, a run) goes on while the user visits other tabs and its view shows
// it as it is now when the user comes back.
//
// Lifetime: made (a child of the screen) while the screen is constructed, before its first hook and
// before any view exists; destroyed with the screen, after its end hooks and its current view. A
// coroutine of a module starts with `QPointer self(this)` and returns quietly when self is gone after a
// wait. The destructor stops what the module still runs and touches neither the screen nor a view.
class BoostTabModule : public QObject, public BoostTabHooks {
    Q_OBJECT
public:
    explicit BoostTabModule(const BoostModuleContext& context);
    ~BoostTabModule() override;

    // The tabs whose views and hooks this module serves.
    virtual QList<int> tabIds() const = 0;

signals:
    // The module's state changed; its views rebuild from it.
    void changed();

protected:
    BoostScreen& screen() const { return _screen; }
    BoostScreenEnvironment& environment() const { return _environment; }
    // What outlives this screen (the engine's session).
    BoostSession& session() const;
    // The screen's T that several tabs share, made on first use.
    template <typename T>
    T& shared() const {
        return _shared.get<T>();
    }

private:
    BoostScreen& _screen;
    BoostScreenEnvironment& _environment;
    BoostStateStore& _shared;
};

// Makes one module for a screen; the list the engine gives the screen holds one per tab group.
using BoostModuleFactory = std::function<std::unique_ptr<BoostTabModule>(const BoostModuleContext&)>;

}  // namespace vantrel
