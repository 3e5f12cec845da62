#pragma once

#include "app/screens/boost/boost_tab_ids.h"
#include "app/screens/boost/boost_tab_module.h"

#include <memory>

namespace vantrel::boosttabs {

// Tab 12, "Drivers". For now it shows the graphics-driver installation report that a boost screen
// opened after an installation carries; the view, the driver list and its load come with the drivers
// tab itself (until then the shell shows its placeholder).
class DriversModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit DriversModule(const BoostModuleContext& context);

    QList<int> tabIds() const override { return {kDriversTab}; }
    // A plain message box until the drivers tab brings its own report, so the user still learns how the
    // installation went.
    QCoro::Task<> _showGpuInstallSuccessDialog(QString message) override;
};

std::unique_ptr<BoostTabModule> makeDriversModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
