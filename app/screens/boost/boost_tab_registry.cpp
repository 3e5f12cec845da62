/*
 * Turns a list of factories into one screen's modules and routes tab ids to them. make() fills
 * _modules, which owns them, and the raw-pointer tables _owners and _standIns, which only point at
 * them. forEachTab() goes through serving(), which reads both tables, so before make() no tab is
 * visited.
 */
#include "app/screens/boost/boost_tab_registry.h"

#include <QDebug>

namespace vantrel {

namespace {
const char* const kRegistryTag = "[BoostScreen]";

// Runs before _owners is indexed: an id of -1 or kTabCount fails here instead of reaching outside
// the array.
bool shownId(int tabId) {
    return tabId >= 0 && tabId < kTabCount && tabId != kRemovedTab;
}
}  // namespace

BoostTabRegistry::~BoostTabRegistry() {
    // A module may read state that an earlier one published: newest first, all before the shared state.
    while (!_modules.empty()) _modules.pop_back();
}

void BoostTabRegistry::make(const BoostModuleList& list, BoostTabHost& host,
                            BoostScreenEnvironment& environment) {
    const BoostModuleContext context{host, environment, _shared};
    for (const BoostModuleFactory& factory : list.groups) {
        // An empty factory and one that returns null are both skipped.
        std::unique_ptr<BoostTabModule> module = factory ? factory(context) : nullptr;
        if (!module) continue;
        for (int id : module->tabIds()) {
            if (!shownId(id)) {
                qDebug().noquote() << kRegistryTag << module->metaObject()->className() << "claims tab" << id
                                   << "which the screen never shows; ignored";
            } else if (_owners[id]) {
                qDebug().noquote() << kRegistryTag << module->metaObject()->className() << "claims tab" << id
                                   << "which" << _owners[id]->metaObject()->className() << "serves; ignored";
            } else {
                _owners[id] = module.get();
            }
        }
        // Kept even if all its claims were refused. Moving the unique_ptr leaves the module at its
        // address, so the pointers in _owners stay valid.
        _modules.push_back(std::move(module));
    }
    if (!list.standIn) return;
    for (int id = 0; id < kTabCount; ++id) {
        // Runs after the groups, once their claims are settled.
        if (!shownId(id) || _owners[id]) continue;
        std::unique_ptr<BoostTabModule> module = list.standIn(context, id);
        if (!module) continue;
        // Recorded apart from _owners so that owner() still answers nullptr for this tab.
        _standIns[id] = module.get();
        _modules.push_back(std::move(module));
    }
}

BoostTabModule* BoostTabRegistry::owner(int tabId) const {
    return tabId >= 0 && tabId < kTabCount ? _owners[tabId] : nullptr;
}

BoostTabModule* BoostTabRegistry::serving(int tabId) const {
    if (tabId < 0 || tabId >= kTabCount) return nullptr;
    return _owners[tabId] ? _owners[tabId] : _standIns[tabId];
}

void BoostTabRegistry::forEachTab(const std::function<void(BoostTabModule&, int)>& visit) const {
    for (int id = 0; id < kTabCount; ++id) {
        if (BoostTabModule* module = serving(id)) visit(*module, id);
    }
}

}  // namespace vantrel
