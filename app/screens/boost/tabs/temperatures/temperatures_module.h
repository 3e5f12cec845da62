#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/screens/boost/tabs/temperatures/temperature_refresh.h"
#include "app/services/hwinfo_service.h"

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// The hardware-monitor module as the tab drives it, and the snackbars it shows; tests answer in its
// place. `monitorModule` says whether this platform has the module at all: without it the tab never
// shows the module's views, offers no install and loads the native readings every second.
struct TemperatureServices {
    bool monitorModule = false;
    // Whether this version can install the module (it carries the archive's digest). Where it cannot
    // and the module is not there, the tab shows the native readings and says the install is not
    // available, with no install offer that could only fail.
    bool moduleInstallable = false;
    std::function<QCoro::Task<bool>()> isInstalled;
    std::function<QCoro::Task<bool>()> pingServer;
    std::function<QCoro::Task<bool>(HwinfoService::Progress progress)> downloadAndInstall;
    std::function<QCoro::Task<bool>()> launchInBackground;
    std::function<QCoro::Task<HwinfoDiagnostic>()> diagnose;
    std::function<std::optional<QString>()> lastInstallError;
    // A pause of the flows (the monitor's start-up); tests shorten it.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
    // A coloured snackbar over the screen's window for that long.
    std::function<void(QWidget* context, QString text, int durationMs, QColor background)> showSnack;

    TemperatureRefreshSources readings = TemperatureRefreshSources::real();
    TemperatureRefreshTimings timings;

    static TemperatureServices live();
};

// Tab 3, "Températures": the readings of every component and the processor's and graphics card's power,
// refreshed every second while the tab is shown, and, where the platform has it, the hardware-monitor
// module's install, start and diagnosis. The readings and their refresh live in TemperatureRefresh,
// owned here for as long as the screen, so coming back to the tab shows the last readings at once.
class TemperaturesModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit TemperaturesModule(const BoostModuleContext& context,
                                TemperatureServices services = TemperatureServices::live());
    ~TemperaturesModule() override;

    QList<int> tabIds() const override { return {kTemperaturesTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // The one-second refresh runs while the tab is shown, from the first moment when the screen opens
    // on it, and stops with the screen.
    void openedOn(int tabId) override;
    void tabShown(int tabId) override;
    void tabHidden(int tabId) override;
    void stopWork(int tabId) override;

    // --- What the view reads ---
    const TemperatureRefresh& state() const { return *_refresh; }
    bool monitorModule() const { return _services.monitorModule; }
    bool moduleInstallable() const { return _services.moduleInstallable; }

    // --- The flows, public under their design names ---
    // A view was built: the first time nothing has probed or loaded yet, the first-open flow runs once,
    // after the frame being built has been shown.
    void viewBuilt();
    // Probes the module, then starts it, loads, or offers the install ("Re-détecter").
    QCoro::Task<> _initTemperaturesFlow();
    QCoro::Task<> _promptHwinfoInstall();
    QCoro::Task<> _installHwinfoBackground();
    // The start panel's "Démarrer". No busy state: a second press runs a second start.
    QCoro::Task<> _startHwinfo();
    QCoro::Task<> _loadTemperatures() { return _refresh->_loadTemperatures(); }

    // Waits of the flows, shortened by tests.
    static constexpr std::chrono::milliseconds kAfterStartLoadDelay{2000};
    static constexpr std::chrono::milliseconds kAfterButtonStartDelay{3000};

private:
    void snack(const QString& text, int durationMs, const QColor& background) const;

    TemperatureServices _services;
    TemperatureRefresh* _refresh = nullptr;
    bool _flowScheduled = false;
};

std::unique_ptr<BoostTabModule> makeTemperaturesModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
