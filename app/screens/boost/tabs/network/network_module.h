#pragma once

#include "app/screens/boost/boost_tab_ids.h"
#include "app/screens/boost/boost_tab_module.h"

#include <memory>

namespace vantrel::boosttabs {

// Tab 6, "Réseau". For now it holds the warning asked before every showing of the tab; the view, the
// connection summary and its load come with the network tab itself (until then the shell shows its
// placeholder).
class NetworkModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit NetworkModule(const BoostModuleContext& context);

    QList<int> tabIds() const override { return {kNetworkTab}; }
    // The warning protects the network repairs whatever state their tab is in.
    QCoro::Task<bool> _confirmNetworkTabAccess(QWidget* parent) override;
};

std::unique_ptr<BoostTabModule> makeNetworkModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
