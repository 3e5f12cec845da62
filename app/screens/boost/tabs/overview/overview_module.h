#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/boost_tab_module.h"

#include <memory>

namespace vantrel {
class SystemReadings;
}

namespace vantrel::boosttabs {

// Tab 0, "Vue d'ensemble". Its readings (configuration, memory modules) belong to the shell, which
// loads them at start and which other tabs read too, so the module keeps no state of its own: it says
// changed() when they change.
class OverviewModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit OverviewModule(const BoostModuleContext& context);

    QList<int> tabIds() const override { return {kOverviewTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    const SystemReadings& readings() const;
};

std::unique_ptr<BoostTabModule> makeOverviewModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
