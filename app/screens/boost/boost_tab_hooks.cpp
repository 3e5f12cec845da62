#include "app/screens/boost/boost_tab_hooks.h"

#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/boost_screen.h"

namespace vantrel {

QWidget* BoostTabHooks::buildTabView(int, QWidget*) {
    return nullptr;
}
QWidget* BoostTabHooks::_buildCalibWizardOverlay(QWidget*) {
    return nullptr;
}

// The warning protects the network repairs whatever state their tab is in, so it is real here.
QCoro::Task<bool> BoostTabHooks::_confirmNetworkTabAccess(QWidget* screen) {
    co_return co_await showNetworkWarningDialog(screen);
}

QCoro::Task<> BoostTabHooks::_prScan() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadPerformance() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadNetwork() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadStartupEntries() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadFeatures() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadOptimisations() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadDrivers() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadBenchmarkHistory() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadInstalledApps() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadAppUpdates() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadNvidiaSupport() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadAmdSupport() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_loadSpeedtestLeaderboard() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_captureRirIzeroLaunchDefaults() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_restorePersistentTimerResolution() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_checkHidusbfStatus() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_autoCreateFirstLaunchBackup() {
    co_return;
}
QCoro::Task<> BoostTabHooks::_refreshTimerResolutionPeriodic() {
    co_return;
}

// Until the drivers tab brings its own dialog the report is still shown, as a plain message box, so
// the user learns how the installation went.
QCoro::Task<> BoostTabHooks::_showGpuInstallSuccessDialog(QString message) {
    QWidget* parent = _screen;
    co_await showDriverReportDialog(parent, message);
}

}  // namespace vantrel
