#include "app/services/boost/tweaks.h"

#include "app/services/boost/confirmed_parts.h"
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

// Reads a value into a variable: null when the key or the value does not exist, which is the answer
// (Windows' default then applies). A read Windows refuses ends the script with exit code 1 and its
// reason on standard error: the setting is then unknown, never taken for its default.
const QString kReadValueFunction = QStringLiteral(
    "function Read-VantrelValue([string]$Key, [string]$Name) {\n"
    "  if (-not (Test-Path -LiteralPath $Key)) { return $null }\n"
    "  $p = Get-ItemProperty -LiteralPath $Key -ErrorAction Stop\n"
    "  if ($null -ne $p -and $p.PSObject.Properties[$Name]) { return $p.$Name }\n"
    "  return $null\n"
    "}\n");

// "exit", not "throw": a direct run's 'SilentlyContinue' lets a script go on past a throw.
const QString kReadFailed = QStringLiteral("[Console]::Error.WriteLine($_.Exception.Message); exit 1");

// `variable` = the value `name` of the key `keyExpression` (quoted, or a variable of the script).
QString readInto(const QString& variable, const QString& keyExpression, const QString& name) {
    return QStringLiteral("try { ") % variable % QStringLiteral(" = Read-VantrelValue ") % keyExpression %
           QLatin1Char(' ') % _psQuoted(name) % QStringLiteral(" } catch { ") % kReadFailed %
           QStringLiteral(" }\n");
}

// The value into $v, null when it does not exist.
QString valueRead(const QString& key, const QString& name) {
    return kReadValueFunction % readInto(QStringLiteral("$v"), _psQuoted(key), name);
}

// Prints the value, or the fallback when the key or value does not exist.
QString guardedRead(const QString& key, const QString& name, const QString& fallback) {
    return valueRead(key, name) % QStringLiteral("if ($null -eq $v) { ") % _psQuoted(fallback) %
           QStringLiteral(" } else { [string]$v }");
}

// One value of a switch: the key made when asked, the value written, read back and reported as one
// part of the write (see confirmed_parts.h).
struct RegWrite {
    QString key;
    QString name;
    QString value;  // a whole number, or for a text value the text itself
    bool dword = true;
    bool createKey = true;
};

QString setValue(const RegWrite& w) {
    QString literal = w.value;
    QString expect = w.value;
    if (w.dword) {
        // A DWORD reads back unsigned. Above the signed range Windows PowerShell does not take a decimal
        // number for a DWORD: it goes as the hexadecimal literal, which PowerShell reads as that DWORD.
        const qint64 number = w.value.toLongLong();
        expect = QString::number(number & 0xFFFFFFFFLL);
        if (number > 0x7FFFFFFFLL) literal = QStringLiteral("0x") + QString::number(number, 16);
    } else {
        literal = _psQuoted(w.value);
    }
    return QStringLiteral("Set-VantrelValue ") % _psQuoted(w.key) % QLatin1Char(' ') % _psQuoted(w.name) %
           QLatin1Char(' ') % literal % QLatin1Char(' ') %
           (w.dword ? QStringLiteral("'DWord'") : QStringLiteral("''")) % QLatin1Char(' ') %
           (w.createKey ? QStringLiteral("$true") : QStringLiteral("$false")) % QLatin1Char(' ') %
           _psQuoted(expect) % QLatin1Char('\n');
}

QString switchScript(const QList<RegWrite>& writes, const QString& after = {}) {
    QString script = kWritePartsFunctions;
    for (const RegWrite& w : writes) script += setValue(w);
    return script + after + kWritePartsEnd;
}

QStringList partNames(const QList<RegWrite>& writes) {
    QStringList names;
    for (const RegWrite& w : writes) names << w.name;
    return names;
}

// A switch's values, each confirmed by its read-back; raises SettingWriteError naming what Windows
// refused.
QCoro::Task<> writeSwitch(const QString& subject, const QList<RegWrite>& writes, const QString& after = {}) {
    return _runConfirmedParts(switchScript(writes, after), partNames(writes), subject);
}

// A reading whose run failed raises: the screens then show the setting as unknown instead of reading
// whatever the failed run printed.
QCoro::Task<QString> readSetting(QString script) {
    co_return (co_await _runPsChecked(std::move(script))).trimmed();
}

const QString kUnreadableAnswer = QStringLiteral("la réponse de Windows est illisible");

// The reading's whole answer as a whole number. Anything else (an empty answer included: a PowerShell
// that ran nothing) is no reading, never the setting's default.
QCoro::Task<qint64> readNumber(QString script) {
    const QString out = co_await readSetting(std::move(script));
    bool ok = false;
    const qint64 value = out.toLongLong(&ok);
    if (!ok) throw ReadingUnavailable(kUnreadableAnswer);
    co_return value;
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
    co_return co_await readNumber(
        guardedRead(kClipboardKey, QStringLiteral("EnableCloudClipboard"), QStringLiteral("0"))) == 1LL;
}

QCoro::Task<> setCloudClipboardEnabled(bool enabled) {
    // Windows makes this key itself; a PC without it has no cloud clipboard to switch.
    return writeSwitch(QStringLiteral("Presse-papiers cloud"),
                       {{kClipboardKey, QStringLiteral("EnableCloudClipboard"), bit(enabled), true, false}});
}

QCoro::Task<bool> isClipboardHistoryEnabled() {
    co_return co_await readNumber(
        guardedRead(kClipboardKey, QStringLiteral("EnableClipboardHistory"), QStringLiteral("0"))) == 1LL;
}

QCoro::Task<> setClipboardHistoryEnabled(bool enabled) {
    return writeSwitch(
        QStringLiteral("Historique du presse-papiers"),
        {{kClipboardKey, QStringLiteral("EnableClipboardHistory"), bit(enabled), true, false}});
}

QCoro::Task<bool> areWindowsTipsDisabled() {
    co_return co_await readNumber(guardedRead(
        kContentDeliveryKey, QStringLiteral("SubscribedContent-338389Enabled"), QStringLiteral("1"))) == 0LL;
}

QCoro::Task<> setWindowsTipsEnabled(bool enabled) {
    return writeSwitch(
        QStringLiteral("Suggestions Windows"),
        {{kContentDeliveryKey, QStringLiteral("SubscribedContent-338389Enabled"), bit(enabled)},
         {kContentDeliveryKey, QStringLiteral("SubscribedContent-310093Enabled"), bit(enabled)},
         {kContentDeliveryKey, QStringLiteral("SoftLandingEnabled"), bit(enabled)}});
}

QCoro::Task<bool> isGameModeEnabled() {
    co_return co_await readNumber(
        guardedRead(kGameBarKey, QStringLiteral("AutoGameModeEnabled"), QStringLiteral("1"))) == 1LL;
}

QCoro::Task<> setGameMode(bool enabled) {
    return writeSwitch(QStringLiteral("Game Mode"),
                       {{kGameBarKey, QStringLiteral("AutoGameModeEnabled"), bit(enabled)},
                        {kGameBarKey, QStringLiteral("AllowAutoGameMode"), bit(enabled)}});
}

QCoro::Task<bool> areBackgroundAppsEnabled() {
    co_return co_await readNumber(
        guardedRead(kBackgroundAppsKey, QStringLiteral("GlobalUserDisabled"), QStringLiteral("0"))) != 1LL;
}

QCoro::Task<> setBackgroundApps(bool enabled) {
    // The value Windows keeps says "disabled", so it is the inverse of the switch.
    return writeSwitch(QStringLiteral("Apps en arrière-plan"),
                       {{kBackgroundAppsKey, QStringLiteral("GlobalUserDisabled"), bit(!enabled)}});
}

QCoro::Task<bool> isTransparencyEnabled() {
    co_return co_await readNumber(
        guardedRead(kPersonalizeKey, QStringLiteral("EnableTransparency"), QStringLiteral("1"))) == 1LL;
}

QCoro::Task<> setTransparency(bool enabled) {
    return writeSwitch(QStringLiteral("Transparence"),
                       {{kPersonalizeKey, QStringLiteral("EnableTransparency"), bit(enabled)}},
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
        kReadValueFunction %
        readInto(QStringLiteral("$a"), _psQuoted(kWindowMetricsKey), QStringLiteral("MinAnimate")) %
        readInto(QStringLiteral("$b"), _psQuoted(kExplorerAdvancedKey), QStringLiteral("TaskbarAnimations")) %
        QStringLiteral("[string]$a + ',' + [string]$b");
    // Two fields, either empty when its value is not there; an answer without them is no reading.
    const QString out = co_await readSetting(script);
    if (out.count(QLatin1Char(',')) != 1) throw ReadingUnavailable(kUnreadableAnswer);
    co_return _parseAnimationEnabled(out);
}

QCoro::Task<> setAnimation(bool enabled) {
    // MinAnimate is a text value in Windows' own settings: written without a type, it stays one.
    return writeSwitch(QStringLiteral("Animations"),
                       {{kWindowMetricsKey, QStringLiteral("MinAnimate"), bit(enabled), false},
                        {kExplorerAdvancedKey, QStringLiteral("TaskbarAnimations"), bit(enabled)}},
                       kRefreshUserParameters);
}

// --- graphics interrupts, Game DVR, telemetry ---

namespace {

const QString kMsiKeyOf = QStringLiteral(
    "('HKLM:\\SYSTEM\\CurrentControlSet\\Enum\\' + $gpu.PNPDeviceID + '\\Device Parameters\\Interrupt "
    "Management\\MessageSignaledInterruptProperties')");

const QString kPciAdapters = QStringLiteral(
    "Get-WmiObject Win32_VideoController -ErrorAction Stop | Where-Object { $_.PNPDeviceID -like 'PCI\\*' }");

}  // namespace

QCoro::Task<bool> isMsiModeEnabled() {
    const QString script =
        kReadValueFunction % QStringLiteral("try { $gpu = ") % kPciAdapters %
        QStringLiteral(" | Select-Object -First 1 } catch { ") % kReadFailed %
        QStringLiteral(
            " }\n"
            "if (-not $gpu) { '0' } else {\n"
            "  $k = ") %
        kMsiKeyOf % QStringLiteral("\n  ") %
        readInto(QStringLiteral("$v"), QStringLiteral("$k"), QStringLiteral("MSISupported")) %
        QStringLiteral(
            "  if ($null -ne $v -and [int64]$v -eq 1) { '1' } else { '0' }\n"
            "}");
    co_return co_await readNumber(script) == 1LL;
}

QString _setMsiModeScript(bool enabled) {
    // Each adapter is a part of its own: one whose key is locked does not keep the others unchanged,
    // and is named in the answer.
    return kWritePartsFunctions % QStringLiteral("$gpus = @()\ntry { $gpus = @(") % kPciAdapters %
           QStringLiteral(") } catch {\n  $why = $_.Exception.Message\n  ") %
           _partRecord(QStringLiteral("'Win32_VideoController'"), QStringLiteral("$false")) %
           QStringLiteral(
               "}\n"
               "foreach ($gpu in $gpus) {\n"
               "  $k = ") %
           kMsiKeyOf %
           QStringLiteral(
               "\n"
               "  $part = [string]$gpu.Name\n"
               "  if (-not $part) { $part = [string]$gpu.PNPDeviceID }\n"
               "  Set-VantrelValue $k 'MSISupported' ") %
           bit(enabled) % QStringLiteral(" 'DWord' $true ") % _psQuoted(bit(enabled)) %
           QStringLiteral(" $part\n}\n") % kWritePartsEnd;
}

QCoro::Task<bool> setMsiMode(bool enabled) {
    return _runConfirmedPartsElevated(_setMsiModeScript(enabled), {}, QStringLiteral("MSI Mode"));
}

QCoro::Task<bool> isGameDvrEnabled() {
    // A missing value counts as on: that is Windows' default.
    const QString script = valueRead(kGameDvrKey, QStringLiteral("AppCaptureEnabled")) %
                           QStringLiteral("if ($null -ne $v -and [int64]$v -eq 0) { '0' } else { '1' }");
    co_return co_await readNumber(script) != 0LL;
}

QCoro::Task<> setGameDvr(bool enabled) {
    return writeSwitch(QStringLiteral("Xbox Game DVR"),
                       {{kGameDvrKey, QStringLiteral("AppCaptureEnabled"), bit(enabled)},
                        {kGameConfigStoreKey, QStringLiteral("GameDVR_Enabled"), bit(enabled)}});
}

namespace {

const QStringList kTelemetryServices{QStringLiteral("DiagTrack"), QStringLiteral("dmwappushservice")};

// $s = the service, null when Windows does not have it; any other failure of the reading is thrown.
const QString kServiceLookup = QStringLiteral(
    "$s = $null\n"
    "try { $s = Get-Service -Name $n -ErrorAction Stop } catch { if ($_.CategoryInfo.Category -ne "
    "'ObjectNotFound') { throw } }\n");

}  // namespace

QCoro::Task<bool> isDiagTrackEnabled() {
    const QString script =
        QStringLiteral("$n = 'DiagTrack'\ntry {\n") % kServiceLookup % QStringLiteral("} catch { ") %
        kReadFailed %
        QStringLiteral(" }\nif ($s -and [string]$s.StartType -eq 'Disabled') { '0' } else { '1' }");
    co_return co_await readNumber(script) != 0LL;
}

QString _setDiagTrackScript(bool enabled) {
    const QString wanted = enabled ? QStringLiteral("Automatic") : QStringLiteral("Disabled");
    const QString change = enabled
                               ? QStringLiteral(
                                     "      Set-Service -Name $n -StartupType Automatic -ErrorAction Stop\n"
                                     "      Start-Service -Name $n -ErrorAction Stop\n")
                               : QStringLiteral(
                                     "      Stop-Service -Name $n -Force -ErrorAction Stop\n"
                                     "      Set-Service -Name $n -StartupType Disabled -ErrorAction Stop\n");
    // Each service is a part: confirmed by the start type Windows reads back. A service this Windows
    // does not have is fine; one that kept another start type is not.
    QString script =
        kWritePartsFunctions % QStringLiteral("foreach ($n in @(") % _psQuoted(kTelemetryServices[0]) %
        QStringLiteral(", ") % _psQuoted(kTelemetryServices[1]) %
        QStringLiteral(
            ")) {\n"
            "  $why = ''\n"
            "  $done = $false\n"
            "  try {\n") %
        kServiceLookup % QStringLiteral("    if (-not $s) { $done = $true } else {\n") % change %
        QStringLiteral(
            "      $s = Get-Service -Name $n -ErrorAction Stop\n"
            "      $done = [string]$s.StartType -eq '") %
        wanted %
        QStringLiteral(
            "'\n"
            "      if (-not $done) { $why = 'type de démarrage relu : ' + [string]$s.StartType }\n"
            "    }\n"
            "  } catch { $why = $_.Exception.Message }\n  ") %
        _partRecord(QStringLiteral("$n"), QStringLiteral("$done")) % QStringLiteral("}\n");
    // Turning telemetry on leaves the policy value alone.
    if (!enabled)
        script += setValue({kDataCollectionKey, QStringLiteral("AllowTelemetry"), QStringLiteral("0")});
    return script + kWritePartsEnd;
}

QCoro::Task<bool> setDiagTrack(bool enabled) {
    QStringList parts = kTelemetryServices;
    if (!enabled) parts << QStringLiteral("AllowTelemetry");
    return _runConfirmedPartsElevated(_setDiagTrackScript(enabled), parts,
                                      QStringLiteral("Télémétrie Windows"));
}

// --- core parking, network throttling ---

QCoro::Task<bool> isCoreParkingEnabled() {
    // powercfg's exit code decides whether the scheme was read; a refused read of the override is no
    // reading either. Only a value that is not there reads as Windows' default (parking allowed).
    const QString script =
        QStringLiteral(
            "$active = powercfg /getactivescheme 2>$null\n"
            "if ($LASTEXITCODE -ne 0) { [Console]::Error.WriteLine('powercfg /getactivescheme : code ' + "
            "$LASTEXITCODE); exit 1 }\n"
            "$scheme = ''\n"
            "if (($active | Out-String) -match "
            "'([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})') { $scheme = "
            "$Matches[1] }\n"
            "if (-not $scheme) { [Console]::Error.WriteLine(\"powercfg n'a nommé aucun mode d'alimentation "
            "actif\"); exit 1 }\n") %
        kReadValueFunction %
        readInto(QStringLiteral("$v"), userOverrideKeyExpression(), QStringLiteral("ACSettingIndex")) %
        QStringLiteral("if ($null -ne $v -and [int64]$v -ge 100) { '0' } else { '1' }");
    co_return co_await readNumber(script) == 1LL;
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
    const QString script = valueRead(kSystemProfileKey, QStringLiteral("NetworkThrottlingIndex")) %
                           QStringLiteral("if ($null -ne $v) { ") % kUnsignedDword %
                           QStringLiteral(" } else { '10' }");
    // No value is Windows' default, throttling on (the index 10).
    co_return co_await readNumber(script) == 4294967295LL;
}

QString _setNetworkThrottlingScript(bool disabled) {
    // The key is Windows' own and is not made here.
    return switchScript({{kSystemProfileKey, QStringLiteral("NetworkThrottlingIndex"),
                          disabled ? QStringLiteral("4294967295") : QStringLiteral("10"), true, false}});
}

QCoro::Task<bool> setNetworkThrottling(bool disabled) {
    return _runConfirmedPartsElevated(_setNetworkThrottlingScript(disabled),
                                      {QStringLiteral("NetworkThrottlingIndex")},
                                      QStringLiteral("Network Throttling"));
}

// --- visual effects, dark mode ---

QCoro::Task<int> getVisualEffectsSetting() {
    const QString out = co_await readSetting(
        guardedRead(kVisualEffectsKey, QStringLiteral("VisualFXSetting"), QStringLiteral("0")));
    bool ok = false;
    const int value = out.toInt(&ok);
    // 0 is a setting of its own ("let Windows choose"): an answer that is no number must not become it,
    // nor be kept in a backup and written back later.
    if (!ok) throw ReadingUnavailable(kUnreadableAnswer);
    co_return value;
}

QCoro::Task<> setVisualEffectsPerformance() {
    return setVisualEffectsByValue(2);
}

QCoro::Task<> setVisualEffectsByValue(int value) {
    // Windows makes this key with the user's profile; it is not made here.
    return writeSwitch(
        QStringLiteral("Effets visuels"),
        {{kVisualEffectsKey, QStringLiteral("VisualFXSetting"), QString::number(value), true, false}});
}

QCoro::Task<bool> isDarkModeEnabled() {
    const QString script = valueRead(kPersonalizeKey, QStringLiteral("AppsUseLightTheme")) %
                           QStringLiteral("if ($null -eq $v) { 1 } else { $v }");
    co_return co_await readNumber(script) == 0LL;
}

}  // namespace vantrel::BoostService
