#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/boost_state_store.h"
#include "app/screens/boost/boost_tab_module.h"

#include <QList>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel {

// The tab modules a boost screen is made with: one factory per tab group (the application's list is
// boosttabs::boostTabModules()).
struct BoostModuleList {
    using StandIn = std::function<std::unique_ptr<BoostTabModule>(const BoostModuleContext&, int tabId)>;
    BoostModuleList(QList<BoostModuleFactory> groups = {}, StandIn standIn = {})
        : groups(std::move(groups)), standIn(std::move(standIn)) {}

    QList<BoostModuleFactory> groups;
    // Makes a module for one tab that no group claims; none: such a tab has no module, and the screen
    // shows its placeholder and calls nothing for it. Tests record the screen's calls with it.
    StandIn standIn;
};

// The modules of one boost screen and the state they share. It makes the modules when the screen asks
// (one screen, once), knows which module serves which tab, and walks the tabs in ascending order for
// the screen's hooks. Owns the modules (children of the screen) and the shared state; both go with
// it, the modules first and newest first.
class BoostTabRegistry {
public:
    BoostTabRegistry() = default;
    BoostTabRegistry(const BoostTabRegistry&) = delete;
    BoostTabRegistry& operator=(const BoostTabRegistry&) = delete;
    ~BoostTabRegistry();

    // Makes the group modules in list order, then the stand-ins. A tab that an earlier module already
    // claims, tab 2 and ids outside the table stay with the earlier owner (or nobody); each refusal is
    // logged.
    void make(const BoostModuleList& list, BoostTabHost& host, BoostScreenEnvironment& environment);

    // The group module that claimed a tab, or nullptr (stand-ins own nothing).
    BoostTabModule* owner(int tabId) const;
    // The module that answers for a tab: its owner, else its stand-in, else nullptr.
    BoostTabModule* serving(int tabId) const;
    // Calls visit(module, tabId) for every tab that a module answers for, in ascending tab order.
    void forEachTab(const std::function<void(BoostTabModule&, int)>& visit) const;
    // Every module, groups in list order then stand-ins.
    const std::vector<std::unique_ptr<BoostTabModule>>& modules() const { return _modules; }
    BoostStateStore& shared() { return _shared; }

private:
    // Declared before the modules, so it outlives them.
    BoostStateStore _shared;
    std::vector<std::unique_ptr<BoostTabModule>> _modules;
    std::array<BoostTabModule*, kTabCount> _owners{};
    std::array<BoostTabModule*, kTabCount> _standIns{};
};

}  // namespace vantrel
