#pragma once

#include "app/screens/boost/boost_state_store.h"

namespace vantrel {

// Windows settings the tweak tabs show changed behind their back: the one-click routine applied or
// restored them. It asks; the performance, network and optimisations tabs listen to changed() and read
// their settings again. Per screen: module.shared<TweakTabsReload>().
class TweakTabsReload final : public SharedTabState {
public:
    void request() { emit changed(); }
};

}  // namespace vantrel
