#pragma once

#include <QCoroTask>
#include <QString>

// Reversible Windows settings, read and written through PowerShell; Windows is the only store.
//
// Reads are direct runs. A missing key or value reads as the setting's Windows default; only a
// PowerShell that cannot start reaches the caller (ProcessStartError).
// Direct writes report nothing and pass ProcessStartError on.
// Elevated writes (one elevation prompt each) return whether they happened: true only when the script
// confirmed the change itself; a declined prompt, a failed script or a PowerShell that cannot start
// is false. They never raise.
namespace vantrel::BoostService {

QCoro::Task<bool> isCloudClipboardEnabled();
QCoro::Task<> setCloudClipboardEnabled(bool enabled);
QCoro::Task<bool> isClipboardHistoryEnabled();
QCoro::Task<> setClipboardHistoryEnabled(bool enabled);
// True when Windows' suggestions and tips are off.
QCoro::Task<bool> areWindowsTipsDisabled();
QCoro::Task<> setWindowsTipsEnabled(bool enabled);
QCoro::Task<bool> isGameModeEnabled();
QCoro::Task<> setGameMode(bool enabled);
QCoro::Task<bool> areBackgroundAppsEnabled();
QCoro::Task<> setBackgroundApps(bool enabled);
QCoro::Task<bool> isTransparencyEnabled();
QCoro::Task<> setTransparency(bool enabled);
// Off only when both the window and the taskbar animations are off.
QCoro::Task<bool> isAnimationEnabled();
QCoro::Task<> setAnimation(bool enabled);
// Looks at the first PCI graphics adapter only.
QCoro::Task<bool> isMsiModeEnabled();
// Every PCI graphics adapter; takes effect after a restart. True when at least one was written.
QCoro::Task<bool> setMsiMode(bool enabled);
QCoro::Task<bool> isGameDvrEnabled();
QCoro::Task<> setGameDvr(bool enabled);
QCoro::Task<bool> isDiagTrackEnabled();
QCoro::Task<bool> setDiagTrack(bool enabled);
// True means parking allowed, the Windows default.
QCoro::Task<bool> isCoreParkingEnabled();
QCoro::Task<bool> setCoreParking(bool enabled);
// True means throttling is off.
QCoro::Task<bool> isNetworkThrottlingDisabled();
QCoro::Task<bool> setNetworkThrottling(bool disabled);
// VisualFXSetting; 0 when unreadable.
QCoro::Task<int> getVisualEffectsSetting();
QCoro::Task<> setVisualEffectsPerformance();
QCoro::Task<> setVisualEffectsByValue(int value);
QCoro::Task<bool> isDarkModeEnabled();

// --- Scripts and rules, exposed for their tests ---
QString _setMsiModeScript(bool enabled);
QString _setDiagTrackScript(bool enabled);
QString _setCoreParkingScript(bool enabled);
QString _setNetworkThrottlingScript(bool disabled);
// The read's "MinAnimate,TaskbarAnimations" output: off only when both values are 0.
bool _parseAnimationEnabled(const QString& output);

}  // namespace vantrel::BoostService
