#pragma once

#include <QCoroTask>
#include <QString>

// Reversible Windows settings, read and written through PowerShell; Windows is the only store.
//
// Reads are direct runs. A key or value that does not exist reads as the setting's Windows default; a
// reading Windows refuses (or a run that fails) raises PsRunError, and a PowerShell that cannot start
// ProcessStartError: the setting is then unknown, never shown as its default.
// Writes confirm each value they write by reading it back (confirmed_parts.h).
// Direct writes return once every value was confirmed; they raise SettingWriteError naming what
// Windows refused ("Réglage « Game Mode » partiellement appliqué : échec pour AllowAutoGameMode"),
// PsRunError when the run failed and ProcessStartError when PowerShell cannot start.
// Elevated writes (one elevation prompt each) return true once every part was confirmed, false when
// nothing was (a declined prompt, a failed script, a PowerShell that cannot start), and raise
// SettingWriteError when only some parts were.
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
// Every PCI graphics adapter, each a part of the write; takes effect after a restart.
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
// VisualFXSetting; raises ReadingUnavailable when the answer is no number.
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
