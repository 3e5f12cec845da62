#include "app/services/boost/tweaks.h"

#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QStringList>

namespace vantrel::BoostService {

namespace {

const QString kClipboardKey = QStringLiteral("HKCU:\\Software\\Microsoft\\Clipboard");
const QString kContentDeliveryKey =
    QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager");
const QString kGameBarKey = QStringLiteral("HKCU:\\Software\\Microsoft\\GameBar");
const QString kBackgroundAppsKey =
    QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications");
const QString kPersonalizeKey =
    QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
const QString kWindowMetricsKey = QStringLiteral("HKCU:\\Control Panel\\Desktop\\WindowMetrics");
const QString kExplorerAdvancedKey =
    QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced");
const QString kGameDvrKey = QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR");
const QString kGameConfigStoreKey = QStringLiteral("HKCU:\\System\\GameConfigStore");
const QString kDataCollectionKey =
    QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection");
const QString kSystemProfileKey =
    QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile");
const QString kVisualEffectsKey =
    QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects");

const QString kProcessorSubgroup = QStringLiteral("54533251-82be-4824-96c1-47b60b740d00");
const QString kCoreParkingSetting = QStringLiteral("0cc5b647-c1df-4637-891a-dec35c318583");

// Ends "rundll32.exe user32.dll,UpdatePerUserSystemParameters 1, True" as one command line; unquoted,
// PowerShell would read the commas as array separators.
const QString kRefreshUserParameters =
    QStringLiteral("& rundll32.exe 'user32.dll,UpdatePerUserSystemParameters' '1,' 'True'\n");

QString bit(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Prints the value, or the fallback when the key or value is missing or unreadable.
QString guardedRead(const QString& key, const QString& name, const QString& fallback) {
    return QStringLiteral("try { (Get-ItemProperty -Path ") % _psQuoted(key) % QStringLiteral(" -Name ") %
           _psQuoted(name) % QStringLiteral(" -ErrorAction Stop).") % _psQuoted(name) %
           QStringLiteral(" } catch { ") % _psQuoted(fallback) % QStringLiteral(" }");
}

// The value into $v, null when missing.
QString silentRead(const QString& key, const QString& name) {
    return QStringLiteral("$v = (Get-ItemProperty -Path ") % _psQuoted(key) % QStringLiteral(" -Name ") %
           _psQuoted(name) % QStringLiteral(" -ErrorAction SilentlyContinue).") % _psQuoted(name) %
           QLatin1Char('\n');
}

QString ensureKey(const QString& key) {
    return QStringLiteral("if (-not (Test-Path -LiteralPath ") % _psQuoted(key) %
           QStringLiteral(")) { New-Item -Path ") % _psQuoted(key) % QStringLiteral(" -Force | Out-Null }\n");
}

QString setDword(const QString& key, const QString& name, const QString& value) {
    return QStringLiteral("Set-ItemProperty -Path ") % _psQuoted(key) % QStringLiteral(" -Name ") %
           _psQuoted(name) % QStringLiteral(" -Value ") % value % QStringLiteral(" -Type DWord -Force\n");
}

// A reading or a write whose run failed raises: the screens then show the setting as unknown, or the
// change as not applied, instead of reading whatever the failed run printed.
QCoro::Task<QString> readSetting(QString script) {
    co_return (co_await _runPsChecked(std::move(script))).trimmed();
}

QCoro::Task<> writeSetting(QString script) {
    co_await _runPsChecked(std::move(script));
}

// The first active-scheme identifier into $scheme, empty when powercfg names none.
const QString kActiveSchemeLine = QStringLiteral(
    "$scheme = ''\n"
    "if (((powercfg /getactivescheme 2>$null) | Out-String) -match "
    "'([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})') { $scheme = "
    "$Matches[1] }\n");

QString userOverrideKeyExpression() {
    return QStringLiteral(
               "('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes\\' + $scheme + "
               "'\\") %
           kProcessorSubgroup % QLatin1Char('\\') % kCoreParkingSetting % QStringLiteral("')");
}

// PowerShell reads a DWORD as a signed 32-bit number: 0xFFFFFFFF comes back as -1.
const QString kUnsignedDword = QStringLiteral("([int64]$v -band 4294967295)");

}  // namespace

// --- clipboard, suggestions, game mode, background apps, transparency, animations ---

QCoro::Task<bool> isCloudClipboardEnabled() {
    co_return co_await readSetting(guardedRead(kClipboardKey, QStringLiteral("EnableCloudClipboard"),
                                               QStringLiteral("0"))) == QLatin1String("1");
}

QCoro::Task<> setCloudClipboardEnabled(bool enabled) {
    co_await writeSetting(setDword(kClipboardKey, QStringLiteral("EnableCloudClipboard"), bit(enabled)));
}

QCoro::Task<bool> isClipboardHistoryEnabled() {
    co_return co_await readSetting(guardedRead(kClipboardKey, QStringLiteral("EnableClipboardHistory"),
                                               QStringLiteral("0"))) == QLatin1String("1");
}

QCoro::Task<> setClipboardHistoryEnabled(bool enabled) {
    co_await writeSetting(setDword(kClipboardKey, QStringLiteral("EnableClipboardHistory"), bit(enabled)));
}

QCoro::Task<bool> areWindowsTipsDisabled() {
    co_return co_await readSetting(guardedRead(
        kContentDeliveryKey, QStringLiteral("SubscribedContent-338389Enabled"), QStringLiteral("1"))) ==
        QLatin1String("0");
}

QCoro::Task<> setWindowsTipsEnabled(bool enabled) {
    co_await writeSetting(
        ensureKey(kContentDeliveryKey) %
        setDword(kContentDeliveryKey, QStringLiteral("SubscribedContent-338389Enabled"), bit(enabled)) %
        setDword(kContentDeliveryKey, QStringLiteral("SubscribedContent-310093Enabled"), bit(enabled)) %
        setDword(kContentDeliveryKey, QStringLiteral("SoftLandingEnabled"), bit(enabled)));
}

QCoro::Task<bool> isGameModeEnabled() {
    co_return co_await readSetting(guardedRead(kGameBarKey, QStringLiteral("AutoGameModeEnabled"),
                                               QStringLiteral("1"))) == QLatin1String("1");
}

QCoro::Task<> setGameMode(bool enabled) {
    co_await writeSetting(ensureKey(kGameBarKey) %
                          setDword(kGameBarKey, QStringLiteral("AutoGameModeEnabled"), bit(enabled)) %
                          setDword(kGameBarKey, QStringLiteral("AllowAutoGameMode"), bit(enabled)));
}

QCoro::Task<bool> areBackgroundAppsEnabled() {
    co_return co_await readSetting(guardedRead(kBackgroundAppsKey, QStringLiteral("GlobalUserDisabled"),
                                               QStringLiteral("0"))) != QLatin1String("1");
}

QCoro::Task<> setBackgroundApps(bool enabled) {
    // The value Windows keeps says "disabled", so it is the inverse of the switch.
    co_await writeSetting(ensureKey(kBackgroundAppsKey) %
                          setDword(kBackgroundAppsKey, QStringLiteral("GlobalUserDisabled"), bit(!enabled)));
}

QCoro::Task<bool> isTransparencyEnabled() {
    co_return co_await readSetting(guardedRead(kPersonalizeKey, QStringLiteral("EnableTransparency"),
                                               QStringLiteral("1"))) == QLatin1String("1");
}

QCoro::Task<> setTransparency(bool enabled) {
    co_await writeSetting(ensureKey(kPersonalizeKey) %
                          setDword(kPersonalizeKey, QStringLiteral("EnableTransparency"), bit(enabled)) %
                          kRefreshUserParameters);
}

bool _parseAnimationEnabled(const QString& output) {
    const QStringList parts = output.trimmed().split(QLatin1Char(','));
    const QString window = parts.isEmpty() ? QStringLiteral("1") : parts[0].trimmed();
    const QString taskbar = parts.size() < 2 ? QStringLiteral("1") : parts[1].trimmed();
    return !(window == QLatin1String("0") && taskbar == QLatin1String("0"));
}

QCoro::Task<bool> isAnimationEnabled() {
    const QString script =
        QStringLiteral("$a = (Get-ItemProperty -Path ") % _psQuoted(kWindowMetricsKey) %
        QStringLiteral(
            " -Name 'MinAnimate' -ErrorAction SilentlyContinue).'MinAnimate'\n"
            "$b = (Get-ItemProperty -Path ") %
        _psQuoted(kExplorerAdvancedKey) %
        QStringLiteral(
            " -Name 'TaskbarAnimations' -ErrorAction SilentlyContinue).'TaskbarAnimations'\n"
            "[string]$a + ',' + [string]$b");
    co_return _parseAnimationEnabled(co_await readSetting(script));
}

QCoro::Task<> setAnimation(bool enabled) {
    // MinAnimate is a text value in Windows' own settings: written without a type, it stays one.
    co_await writeSetting(ensureKey(kWindowMetricsKey) % ensureKey(kExplorerAdvancedKey) %
                          QStringLiteral("Set-ItemProperty -Path ") % _psQuoted(kWindowMetricsKey) %
                          QStringLiteral(" -Name 'MinAnimate' -Value ") % _psQuoted(bit(enabled)) %
                          QLatin1Char('\n') %
                          setDword(kExplorerAdvancedKey, QStringLiteral("TaskbarAnimations"), bit(enabled)) %
                          kRefreshUserParameters);
}

// --- graphics interrupts, Game DVR, telemetry ---

namespace {

const QString kMsiKeyOf = QStringLiteral(
    "('HKLM:\\SYSTEM\\CurrentControlSet\\Enum\\' + $gpu.PNPDeviceID + '\\Device Parameters\\Interrupt "
    "Management\\MessageSignaledInterruptProperties')");

}  // namespace

QCoro::Task<bool> isMsiModeEnabled() {
    const QString script =
        QStringLiteral(
            "$gpu = Get-WmiObject Win32_VideoController | Where-Object { $_.PNPDeviceID -like 'PCI\\*' } | "
            "Select-Object -First 1\n"
            "if (-not $gpu) { '0' } else {\n"
            "  $k = ") %
        kMsiKeyOf %
        QStringLiteral(
            "\n"
            "  $v = (Get-ItemProperty -LiteralPath $k -Name 'MSISupported' -ErrorAction "
            "SilentlyContinue).'MSISupported'\n"
            "  if ($null -ne $v -and [int64]$v -eq 1) { '1' } else { '0' }\n"
            "}");
    co_return co_await readSetting(script) == QLatin1String("1");
}

QString _setMsiModeScript(bool enabled) {
    // One adapter refusing the write (Enum keys can be locked) must not keep the others unchanged.
    return QStringLiteral(
               "$written = 0\n"
               "foreach ($gpu in @(Get-WmiObject Win32_VideoController | Where-Object { $_.PNPDeviceID -like "
               "'PCI\\*' })) {\n"
               "  try {\n"
               "    $k = ") %
           kMsiKeyOf %
           QStringLiteral(
               "\n"
               "    if (-not (Test-Path -LiteralPath $k)) { New-Item -Path $k -Force | Out-Null }\n"
               "    Set-ItemProperty -LiteralPath $k -Name 'MSISupported' -Value ") %
           bit(enabled) %
           QStringLiteral(
               " -Type DWord -Force\n"
               "    $v = (Get-ItemProperty -LiteralPath $k -Name 'MSISupported').'MSISupported'\n"
               "    if ($null -ne $v -and [int64]$v -eq ") %
           bit(enabled) %
           QStringLiteral(
               ") { $written++ }\n"
               "  } catch { }\n"
               "}\n"
               "if ($written -gt 0) { 'OK' }");
}

QCoro::Task<bool> setMsiMode(bool enabled) {
    co_return co_await _runConfirmedWrite(_setMsiModeScript(enabled), true);
}

QCoro::Task<bool> isGameDvrEnabled() {
    // A missing value counts as on: that is Windows' default.
    const QString script = silentRead(kGameDvrKey, QStringLiteral("AppCaptureEnabled")) %
                           QStringLiteral("if ($null -ne $v -and [int64]$v -eq 0) { '0' } else { '1' }");
    co_return co_await readSetting(script) != QLatin1String("0");
}

QCoro::Task<> setGameDvr(bool enabled) {
    co_await writeSetting(ensureKey(kGameDvrKey) % ensureKey(kGameConfigStoreKey) %
                          setDword(kGameDvrKey, QStringLiteral("AppCaptureEnabled"), bit(enabled)) %
                          setDword(kGameConfigStoreKey, QStringLiteral("GameDVR_Enabled"), bit(enabled)));
}

QCoro::Task<bool> isDiagTrackEnabled() {
    const QString script = QStringLiteral(
        "$s = Get-Service -Name 'DiagTrack' -ErrorAction SilentlyContinue\n"
        "if ($s -and [string]$s.StartType -eq 'Disabled') { '0' } else { '1' }");
    co_return co_await readSetting(script) != QLatin1String("0");
}

QString _setDiagTrackScript(bool enabled) {
    const QString services = QStringLiteral("@('DiagTrack', 'dmwappushservice')");
    QString script = QStringLiteral("foreach ($n in ") % services % QStringLiteral(") {\n");
    if (enabled) {
        script += QStringLiteral(
            "  Set-Service -Name $n -StartupType Automatic -ErrorAction SilentlyContinue\n"
            "  Start-Service -Name $n -ErrorAction SilentlyContinue\n"
            "}\n");
    } else {
        script += QStringLiteral(
                      "  Stop-Service -Name $n -Force -ErrorAction SilentlyContinue\n"
                      "  Set-Service -Name $n -StartupType Disabled -ErrorAction SilentlyContinue\n"
                      "}\n"
                      "if (-not (Test-Path -LiteralPath ") %
                  _psQuoted(kDataCollectionKey) %
                  QStringLiteral(" -ErrorAction SilentlyContinue)) { New-Item -Path ") %
                  _psQuoted(kDataCollectionKey) %
                  QStringLiteral(
                      " -Force -ErrorAction SilentlyContinue | Out-Null }\n"
                      "Set-ItemProperty -Path ") %
                  _psQuoted(kDataCollectionKey) %
                  QStringLiteral(
                      " -Name 'AllowTelemetry' -Value 0 -Type DWord -Force -ErrorAction SilentlyContinue\n");
    }
    // A service Windows does not have is fine; one that kept another start type is not.
    const QString wanted = enabled ? QStringLiteral("Automatic") : QStringLiteral("Disabled");
    script += QStringLiteral("$ok = $true\nforeach ($n in ") % services %
              QStringLiteral(
                  ") {\n"
                  "  $s = Get-Service -Name $n -ErrorAction SilentlyContinue\n"
                  "  if ($s -and [string]$s.StartType -ne '") %
              wanted % QStringLiteral("') { $ok = $false }\n}\n");
    if (!enabled) {
        script += silentRead(kDataCollectionKey, QStringLiteral("AllowTelemetry")) %
                  QStringLiteral("if ($null -eq $v -or [int64]$v -ne 0) { $ok = $false }\n");
    }
    script += QStringLiteral("if ($ok) { 'OK' }");
    return script;
}

QCoro::Task<bool> setDiagTrack(bool enabled) {
    co_return co_await _runConfirmedWrite(_setDiagTrackScript(enabled), true);
}

// --- core parking, network throttling ---

QCoro::Task<bool> isCoreParkingEnabled() {
    const QString script = QStringLiteral("try {\n") % kActiveSchemeLine %
                           QStringLiteral("$v = (Get-ItemProperty -Path ") % userOverrideKeyExpression() %
                           QStringLiteral(
                               " -Name 'ACSettingIndex' -ErrorAction SilentlyContinue).'ACSettingIndex'\n"
                               "if ($null -ne $v -and [int64]$v -ge 100) { '0' } else { '1' }\n"
                               "} catch { '1' }");
    co_return co_await readSetting(script) == QLatin1String("1");
}

QString _setCoreParkingScript(bool enabled) {
    const QString v = enabled ? QStringLiteral("0") : QStringLiteral("100");
    const QString defaultsKey =
        QStringLiteral("('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerSettings\\") %
        kProcessorSubgroup % QLatin1Char('\\') % kCoreParkingSetting %
        QStringLiteral("\\DefaultPowerSchemeValues\\' + $scheme)");
    const QString powercfgTail =
        QLatin1Char(' ') % kProcessorSubgroup % QLatin1Char(' ') % kCoreParkingSetting % QLatin1Char(' ') %
        v % QStringLiteral(" 2>$null | Out-Null\n  if ($LASTEXITCODE -ne 0) { $ok = $false }\n");
    // Both indexes of a key read back as written, else $ok is cleared.
    const auto confirm = [&v](const QString& key) -> QString {
        return QStringLiteral("  $r = Get-ItemProperty -LiteralPath ") % key %
               QStringLiteral(
                   " -ErrorAction SilentlyContinue\n"
                   "  if ($null -eq $r -or $null -eq $r.ACSettingIndex -or $null -eq $r.DCSettingIndex -or "
                   "[int64]$r.ACSettingIndex -ne ") %
               v % QStringLiteral(" -or [int64]$r.DCSettingIndex -ne ") % v %
               QStringLiteral(") { $ok = $false }\n");
    };
    // The elevated run stops at any error; powercfg's complaints must not end the change half way, so
    // each write is confirmed instead: OK only when powercfg accepted every call and every value reads
    // back as written.
    return QStringLiteral("$ErrorActionPreference = 'Continue'\n$ok = $true\n") % kActiveSchemeLine %
           QStringLiteral(
               "if ($scheme) {\n"
               "  powercfg /setacvalueindex $scheme") %
           powercfgTail % QStringLiteral("  powercfg /setdcvalueindex $scheme") % powercfgTail %
           QStringLiteral("  $user = ") % userOverrideKeyExpression() %
           QStringLiteral(
               "\n"
               "  if (-not (Test-Path -LiteralPath $user)) { New-Item -Path $user -Force | Out-Null }\n"
               "  Set-ItemProperty -LiteralPath $user -Name 'ACSettingIndex' -Value ") %
           v %
           QStringLiteral(
               " -Type DWord -Force\n  Set-ItemProperty -LiteralPath $user -Name 'DCSettingIndex' -Value ") %
           v % QStringLiteral(" -Type DWord -Force\n") % confirm(QStringLiteral("$user")) %
           QStringLiteral("  $defaults = ") % defaultsKey %
           QStringLiteral(
               "\n  if (Test-Path -LiteralPath $defaults) {\n"
               "    Set-ItemProperty -LiteralPath $defaults -Name 'ACSettingIndex' -Value ") %
           v %
           QStringLiteral(
               " -Type DWord -Force\n    Set-ItemProperty -LiteralPath $defaults -Name 'DCSettingIndex' "
               "-Value ") %
           v % QStringLiteral(" -Type DWord -Force\n") % confirm(QStringLiteral("$defaults")) %
           QStringLiteral(
               "  }\n"
               "  powercfg /setactive $scheme 2>$null | Out-Null\n"
               "  if ($LASTEXITCODE -ne 0) { $ok = $false }\n"
               "  if ($ok) { 'OK' }\n"
               "}");
}

QCoro::Task<bool> setCoreParking(bool enabled) {
    co_return co_await _runConfirmedWrite(_setCoreParkingScript(enabled), true);
}

QCoro::Task<bool> isNetworkThrottlingDisabled() {
    const QString script = silentRead(kSystemProfileKey, QStringLiteral("NetworkThrottlingIndex")) %
                           QStringLiteral("if ($null -ne $v) { ") % kUnsignedDword % QStringLiteral(" }");
    co_return co_await readSetting(script) == QLatin1String("4294967295");
}

QString _setNetworkThrottlingScript(bool disabled) {
    const QString value = disabled ? QStringLiteral("4294967295") : QStringLiteral("10");
    return QStringLiteral("Set-ItemProperty -Path ") % _psQuoted(kSystemProfileKey) %
           QStringLiteral(" -Name 'NetworkThrottlingIndex' -Value ") % value %
           QStringLiteral(" -Type DWord\n") %
           silentRead(kSystemProfileKey, QStringLiteral("NetworkThrottlingIndex")) %
           QStringLiteral("if ($null -ne $v -and ") % kUnsignedDword % QStringLiteral(" -eq ") % value %
           QStringLiteral(") { 'OK' }");
}

QCoro::Task<bool> setNetworkThrottling(bool disabled) {
    co_return co_await _runConfirmedWrite(_setNetworkThrottlingScript(disabled), true);
}

// --- visual effects, dark mode ---

QCoro::Task<int> getVisualEffectsSetting() {
    const QString out = co_await readSetting(
        guardedRead(kVisualEffectsKey, QStringLiteral("VisualFXSetting"), QStringLiteral("0")));
    bool ok = false;
    const int value = out.toInt(&ok);
    // 0 is a setting of its own ("let Windows choose"): an answer that is no number must not become it,
    // nor be kept in a backup and written back later.
    if (!ok) throw ReadingUnavailable(QStringLiteral("la réponse de Windows est illisible"));
    co_return value;
}

QCoro::Task<> setVisualEffectsPerformance() {
    co_await writeSetting(
        setDword(kVisualEffectsKey, QStringLiteral("VisualFXSetting"), QStringLiteral("2")));
}

QCoro::Task<> setVisualEffectsByValue(int value) {
    co_await writeSetting(
        setDword(kVisualEffectsKey, QStringLiteral("VisualFXSetting"), QString::number(value)));
}

QCoro::Task<bool> isDarkModeEnabled() {
    const QString script = silentRead(kPersonalizeKey, QStringLiteral("AppsUseLightTheme")) %
                           QStringLiteral("if ($null -eq $v) { 1 } else { $v }");
    co_return co_await readSetting(script) == QLatin1String("0");
}

}  // namespace vantrel::BoostService
