/*
 * Binds the drivers tab to the real engine and the real main window. live() fills each slot of
 * DriverTabServices with a lambda that forwards to BoostService, and the tab calls those slots
 * without knowing what stands behind them. The window adapter sends its calls through one
 * accessor, which raises once the widget has been destroyed.
 */
#include "app/screens/boost/tabs/drivers/driver_tab_services.h"

#include "app/services/boost/drivers.h"
#include "app/services/boost/restore_point.h"
#include "app/services/boost/runner.h"

#include <stdexcept>

namespace vantrel::boosttabs {

DriverTabServices DriverTabServices::live() {
    DriverTabServices services;
    services.getInstalledDrivers = [] { return BoostService::getInstalledDrivers(); };
    services.checkAllDriverUpdates = [](DriverScannerService::ProgressCallback onProgress) {
        return BoostService::checkAllDriverUpdates(std::move(onProgress));
    };
    services.installDriverUpdate = [](DriverUpdateInfo row) {
        return BoostService::installDriverUpdate(std::move(row));
    };
    services.isRunningAsAdmin = [] { return BoostService::isRunningAsAdmin(); };
    services.createRestorePoint = [](QString description) {
        return BoostService::requestRestorePoint(std::move(description));
    };
    services.restartComputerNow = [] { return BoostService::restartComputerNow(); };
    return services;
}

namespace {

class QtDriverInstallWindow final : public DriverInstallWindow {
public:
    explicit QtDriverInstallWindow(QWidget* window) : _window(window) {}

    void hide() override { window().hide(); }
    void show() override {
        QWidget& w = window();
        // show() alone would leave a minimised window minimised; showNormal() brings it back to
        // its normal size.
        if (w.isMinimized())
            w.showNormal();
        else
            w.show();
    }
    void focus() override {
        QWidget& w = window();
        w.raise();
        w.activateWindow();
    }
    QSize size() const override { return window().size(); }
    void setSize(const QSize& size) override { window().resize(size); }

private:
    QWidget& window() const {
        if (!_window) throw std::runtime_error("the main window is gone");
        return *_window;
    }

    QPointer<QWidget> _window;
};

}  // namespace

// Any child widget will do, since QWidget::window() climbs to its top-level ancestor. With a null
// widget the caller still gets an object, but every call on it raises.
std::shared_ptr<DriverInstallWindow> makeQtDriverInstallWindow(QWidget* anyWidget) {
    return std::make_shared<QtDriverInstallWindow>(anyWidget ? anyWidget->window() : nullptr);
}

}  // namespace vantrel::boosttabs
