/*
 * Supplies neutral answers for a screen whose tabs have nothing behind them. View builders return
 * nullptr, and each coroutine finishes without suspending, so a caller that awaits one carries
 * straight on. The bodies read neither members nor arguments, so they may be called repeatedly and
 * in any order.
 */
#include "app/screens/boost/boost_tab_hooks.h"

namespace vantrel {

QWidget* BoostTabHooks::buildTabView(int, QWidget*) {
    return nullptr;
}
QWidget* BoostTabHooks::_buildCalibWizardOverlay(QWidget*) {
    return nullptr;
}

// True lets the selection go on; false would read as a refusal by the user.
QCoro::Task<bool> BoostTabHooks::_confirmNetworkTabAccess(QWidget*) {
    co_return true;
}

QCoro::Task<> BoostTabHooks::_prScan() {
    co_return;
}
// Finishing changes no state: topProcessesEmpty() in this class still answers true afterwards, so
// a caller that checks it may ask again.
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
QCoro::Task<> BoostTabHooks::_showGpuInstallSuccessDialog(QString) {
    co_return;
}

}  // namespace vantrel
