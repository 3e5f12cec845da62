#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/boost_tab_module.h"

#include <memory>

namespace vantrel::boosttabs {

// Tab 22, "Dépannage". The tab keeps its state in its own view, not here: the screen makes a fresh view
// each time the tab becomes current, so leaving the tab and coming back starts again from the list,
// while the five-second refresh (which keeps the current view) leaves it as it is.
class TroubleshootModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit TroubleshootModule(const BoostModuleContext& context);

    QList<int> tabIds() const override { return {kTroubleshootTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;
};

std::unique_ptr<BoostTabModule> makeTroubleshootModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
