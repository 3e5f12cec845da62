#include "app/services/boost/probes.h"

#include "app/services/boost/power_plans.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/system_counter_calls.h"
#include "app/services/boost/tweaks.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace vantrel::BoostService {

// The readings that PowerShell formats itself use the invariant culture, so a French Windows does not
// write "12,5" where the parser splits at commas.
const QString kRamUsageScript = QStringLiteral(
    "$os = Get-CimInstance Win32_OperatingSystem\n"
    "\"$($os.TotalVisibleMemorySize),$($os.FreePhysicalMemory)\"");

// A reading Windows refused ends the run with an error (exit 1): under the direct runs' error preference
// the refusal would otherwise print nothing and read as "nothing there". Only a query that answered may
// give an empty list.
namespace {
QString readOrExit(const char* statement) {
    return QStringLiteral("try { ") % QLatin1String(statement) %
           QStringLiteral(" }\ncatch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n");
}
}  // namespace

const QString kRamModulesScript =
    readOrExit("$modules = @(Get-CimInstance Win32_PhysicalMemory -ErrorAction Stop)") %
    QStringLiteral(
        "$modules | ForEach-Object {\n"
        "  $speed = if ($_.ConfiguredClockSpeed -gt 0) { $_.ConfiguredClockSpeed } else { $_.Speed }\n"
        "  @(([string]$_.Manufacturer).Trim(), $speed, $_.Capacity, $_.SMBIOSMemoryType, $_.FormFactor, "
        "$_.BankLabel, ([string]$_.PartNumber).Trim()) -join '|||'\n"
        "}");

// A processor Windows would not describe ends the run with an error: no load is not an idle processor.
// "exit", not "throw": under the direct runs' error preference a thrown error is passed over.
const QString kCpuUsageScript = QStringLiteral(
    "$load = (Get-CimInstance Win32_Processor -ErrorAction Stop | Measure-Object -Property LoadPercentage "
    "-Average).Average\n"
    "if ($null -eq $load) { [Console]::Error.WriteLine('LoadPercentage absent'); exit 1 }\n"
    "([double]$load).ToString('0.0', [Globalization.CultureInfo]::InvariantCulture)");

const QString kDiskUsageScript =
    readOrExit("$disks = @(Get-CimInstance Win32_LogicalDisk -Filter 'DriveType=3' -ErrorAction Stop)") %
    QStringLiteral(
        "$disks | ForEach-Object { @($_.DeviceID, $_.Size, "
        "$_.FreeSpace) -join ',' }");

// Every value is written with its name, even when Windows has none, so a missing value can never
// slide into the next one's place. Windows writes errors for some adapters (a hidden or virtual one) while
// it still describes the others: only errors with no configuration at all are a refused reading.
const QString kNetworkInfoScript = QStringLiteral(
    "$all = @(Get-NetIPConfiguration -ErrorAction SilentlyContinue -ErrorVariable netErrors)\n"
    "if ($all.Count -eq 0 -and $netErrors) { [Console]::Error.WriteLine($netErrors[0].Exception.Message); "
    "exit 1 }\n"
    "$c = $all | Where-Object { $null -ne $_.IPv4DefaultGateway } | Select-Object -First 1\n"
    "if ($c) {\n"
    "  'ip=' + [string](@($c.IPv4Address | ForEach-Object { $_.IPAddress })[0])\n"
    "  'gateway=' + [string](@($c.IPv4DefaultGateway | ForEach-Object { $_.NextHop })[0])\n"
    "  'dns=' + [string](@($c.DNSServer | ForEach-Object { $_.ServerAddresses })[0])\n"
    "  'adapter=' + [string]$c.InterfaceAlias\n"
    "}");

const QString kTopMemoryProcessesScript =
    readOrExit("$processes = @(Get-Process -ErrorAction Stop)") %
    QStringLiteral(
        "$processes | Sort-Object WorkingSet64 -Descending | Select-Object -First 8 | ForEach-Object { "
        "@($_.ProcessName, $_.WorkingSet64, $_.Id) -join '|||' }");

const QString kBoardScript =
    readOrExit("$board = Get-WmiObject Win32_BaseBoard -ErrorAction Stop") % QStringLiteral("$board.Product");
const QString kCpuNameScript =
    readOrExit("$processors = @(Get-WmiObject Win32_Processor -ErrorAction Stop)") %
    QStringLiteral("$processors.Name");

// Discrete NVIDIA, AMD and Intel Arc cards first, then unknown adapters, then integrated graphics.
// A plain loop keeps the first adapter of the best rank (Sort-Object is not stable on Windows
// PowerShell).
const QString kGpuScript =
    QStringLiteral(
        "$rank = {\n"
        "  param($n)\n"
        "  $n = $n.ToLower()\n"
        "  if ($n -match 'nvidia|geforce|rtx|gtx|quadro') { 0 }\n"
        "  elseif ($n -match 'rx\\s*\\d{3,4}|radeon\\s+r[579x]\\s|radeon pro') { 1 }\n"
        "  elseif ($n -match 'arc\\s+[a-z]\\d{3}') { 2 }\n"
        "  elseif ($n -match 'radeon|amd') { 4 }\n"
        "  elseif ($n -match 'intel.*iris|intel.*uhd|intel.*hd') { 5 }\n"
        "  else { 3 }\n"
        "}\n") %
    readOrExit("$adapters = @(Get-WmiObject Win32_VideoController -ErrorAction Stop)") %
    QStringLiteral(
        "$best = $null\n"
        "$bestRank = 99\n"
        "foreach ($v in $adapters) {\n"
        "  $name = [string]$v.Name\n"
        "  if ([string]::IsNullOrWhiteSpace($name)) { continue }\n"
        "  $r = & $rank $name\n"
        "  if ($r -lt $bestRank) { $best = $name; $bestRank = $r }\n"
        "}\n"
        "if ($best) { $best.Trim() }");

const QString kProcessCountScript = QStringLiteral("@(Get-Process -ErrorAction Stop).Count");
const QString kBootSecondsScript =
    readOrExit("$os = Get-CimInstance Win32_OperatingSystem -ErrorAction Stop") %
    QStringLiteral("([DateTimeOffset]$os.LastBootUpTime).ToUnixTimeSeconds()");

const QString kTickCountScript = QStringLiteral("[Environment]::TickCount");

namespace {

qint64 int64OrZero(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

int intOrZero(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

std::optional<DiskUsageInfo> diskFromTriple(const QString& item) {
    const QStringList pieces = item.split(QLatin1Char(','));
    if (pieces.size() != 3) return std::nullopt;
    bool totalOk = false;
    bool freeOk = false;
    const qint64 total = pieces[1].trimmed().toLongLong(&totalOk);
    const qint64 free = pieces[2].trimmed().toLongLong(&freeOk);
    if (!totalOk || !freeOk || total <= 0 || free < 0 || free > total)
        return DiskUsageInfo{pieces[0].trimmed(), 0, 0, false};
    return DiskUsageInfo{pieces[0].trimmed(), total, free, true};
}

qint64 nowUnixSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

template <typename T>
QCoro::Task<> swallowErrors(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // The warm-up only primes Windows' caches; a failed reading changes nothing.
    }
}

}  // namespace

std::optional<RamUsageInfo> _parseRamUsage(const QString& output) {
    const QStringList pieces = output.split(QLatin1Char(','));
    if (pieces.size() != 2) return std::nullopt;
    bool totalOk = false;
    bool freeOk = false;
    const qint64 totalKib = pieces[0].trimmed().toLongLong(&totalOk);
    const qint64 freeKib = pieces[1].trimmed().toLongLong(&freeOk);
    // A figure Windows left out reads as an empty text: taken for 0 free, the memory would be all used.
    if (!totalOk || !freeOk || totalKib <= 0 || freeKib < 0 || freeKib > totalKib) return std::nullopt;
    return RamUsageInfo{totalKib * 1024, freeKib * 1024};
}

QString _memoryTypeText(const QString& smbiosCode) {
    switch (intOrZero(smbiosCode)) {
        case 21:
            return QStringLiteral("DDR2");
        case 22:
        case 24:
            return QStringLiteral("DDR3");
        case 26:
            return QStringLiteral("DDR4");
        case 34:
            return QStringLiteral("DDR5");
        default:
            return QStringLiteral("DDR");
    }
}

QString _formFactorText(const QString& code) {
    return intOrZero(code) == 12 ? QStringLiteral("SO-DIMM") : QStringLiteral("DIMM");
}

QList<RamModuleInfo> _parseRamModules(const QString& output) {
    static const QString kSeparator = QStringLiteral("|||");
    QList<RamModuleInfo> modules;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!line.contains(kSeparator)) continue;
        const QStringList f = line.split(kSeparator);
        if (f.size() < 6) continue;
        RamModuleInfo m;
        m.manufacturer = f[0].trimmed();
        m.speedMhz = intOrZero(f[1]);
        m.capacityBytes = int64OrZero(f[2]);
        m.memoryType = _memoryTypeText(f[3]);
        m.formFactor = _formFactorText(f[4]);
        m.bankLabel = f[5].trimmed();
        if (f.size() > 6) m.partNumber = f[6].trimmed();
        modules.append(m);
    }
    return modules;
}

std::optional<double> _parseCpuUsage(const QString& output) {
    QString text = output.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0.0 || value > 100.0) return std::nullopt;
    return value;
}

QList<DiskUsageInfo> _parseDiskUsage(const QString& output) {
    QList<DiskUsageInfo> disks;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        if (auto disk = diskFromTriple(line)) disks.append(*disk);
    }
    return disks;
}

QMap<QString, QString> _parseNetworkInfo(const QString& output) {
    static const QStringList kKeys = {QStringLiteral("ip"), QStringLiteral("gateway"), QStringLiteral("dns"),
                                      QStringLiteral("adapter")};
    QMap<QString, QString> info;
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (!kKeys.contains(key) || value.isEmpty() || info.contains(key)) continue;
        info.insert(key, value);
    }
    return info;
}

QList<QVariantMap> _parseTopMemoryProcesses(const QString& output) {
    static const QString kSeparator = QStringLiteral("|||");
    QList<QVariantMap> processes;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!line.contains(kSeparator)) continue;
        const QStringList f = line.split(kSeparator);
        if (f.size() < 3) continue;
        // A process whose memory does not read is left out rather than listed with 0 bytes.
        bool memoryOk = false;
        const qint64 memory = f[1].trimmed().toLongLong(&memoryOk);
        if (!memoryOk || memory < 0) continue;
        processes.append(QVariantMap{{QStringLiteral("name"), f[0].trimmed()},
                                     {QStringLiteral("memoryBytes"), memory},
                                     {QStringLiteral("pid"), int64OrZero(f[2])}});
    }
    return processes;
}

std::optional<int> _parseProcessCount(const QString& output) {
    bool ok = false;
    const int count = output.trimmed().toInt(&ok, 10);
    // A running Windows always has processes: none counted is a count that did not happen.
    if (!ok || count <= 0) return std::nullopt;
    return count;
}

namespace {

// A reading that ran to its end but said nothing this parser can stand behind.
template <typename T>
T readOrRaise(std::optional<T> value, const QString& output) {
    if (!value) {
        qDebug().noquote() << "[BoostProbes] unreadable reading:" << output.left(200);
        throw ReadingUnavailable(QStringLiteral("la réponse de Windows est illisible"));
    }
    return *value;
}

}  // namespace

QCoro::Task<RamUsageInfo> getRamUsage() {
    const QString output = co_await _runPsChecked(kRamUsageScript);
    co_return readOrRaise(_parseRamUsage(output), output);
}

QCoro::Task<QList<RamModuleInfo>> getRamModules() {
    co_return _parseRamModules(co_await _runPsChecked(kRamModulesScript));
}

QCoro::Task<double> getCpuUsage() {
    const QString output = co_await _runPsChecked(kCpuUsageScript);
    co_return readOrRaise(_parseCpuUsage(output), output);
}

QCoro::Task<QList<DiskUsageInfo>> getDiskUsage() {
    co_return _parseDiskUsage(co_await _runPsChecked(kDiskUsageScript));
}

QCoro::Task<QMap<QString, QString>> getNetworkInfo() {
    co_return _parseNetworkInfo(co_await _runPsChecked(kNetworkInfoScript));
}

QCoro::Task<QList<QVariantMap>> getTopMemoryProcesses() {
    co_return _parseTopMemoryProcesses(co_await _runPsChecked(kTopMemoryProcessesScript));
}

namespace {

// One part of the configuration: a part that could not be read says why, a PowerShell that could not
// start with the start's cause, and the others are still read.
QCoro::Task<QString> readConfigPart(QString script, QString unknown) {
    const PsResult result = co_await runPowerShell(std::move(script));
    if (!result.ok()) co_return kConfigUnread + _readFailure(result).why;
    const QString value = result.output.trimmed();
    co_return value.isEmpty() ? unknown : value;
}

}  // namespace

const QString kConfigUnread = QStringLiteral("Lecture impossible : ");

std::optional<QString> _configReading(const QString& part) {
    const QString value = part.trimmed();
    if (value.isEmpty() || value.startsWith(kConfigUnread)) return std::nullopt;
    // The texts that stand in for a name Windows did not give (older versions stored "Erreur" too).
    for (const char* placeholder : {"Inconnue", "Inconnu", "Erreur"})
        if (value == QLatin1String(placeholder)) return std::nullopt;
    return value;
}

QCoro::Task<PcConfigInfo> getPcConfig() {
    PcConfigInfo config;
    config.motherboard = co_await readConfigPart(kBoardScript, QStringLiteral("Inconnue"));
    config.cpu = co_await readConfigPart(kCpuNameScript, QStringLiteral("Inconnu"));
    config.gpu = co_await readConfigPart(kGpuScript, QStringLiteral("Inconnue"));
    co_return config;
}

SystemInfoCombined _readSystemInfoCombined() {
    const SystemCounterCalls& calls = systemCounterCalls();
    SystemInfoCombined info;
    info.cpuPercent = _processorLoadSinceLastReading().percent;
    const platform::PhysicalMemoryReading memory = calls.physicalMemory();
    if (memory.memory) info.ram = RamUsageInfo{memory.memory->totalBytes, memory.memory->availableBytes};
    const platform::UptimeReading uptime = calls.uptime();
    if (uptime.uptime) info.uptime = std::chrono::duration_cast<std::chrono::seconds>(*uptime.uptime);
    const platform::ProcessTableCount processes = calls.processCount();
    // A running system always has processes: none counted is a count that did not happen.
    if (processes.count && *processes.count > 0) info.processCount = processes.count;
    const platform::FixedVolumesReading volumes = calls.fixedVolumes();
    if (!volumes.volumes) {
        info.disksFailure = volumes.failure;
        return info;
    }
    info.disks.emplace();
    for (const platform::VolumeSpace& volume : *volumes.volumes) {
        const qint64 total = volume.totalBytes.value_or(0);
        const qint64 free = volume.freeBytes.value_or(-1);
        // A volume without a size that reads (a locked one) is listed with both figures unknown.
        if (!volume.failure.isEmpty() || total <= 0 || free < 0 || free > total)
            info.disks->append(DiskUsageInfo{volume.drive, 0, 0, false});
        else
            info.disks->append(DiskUsageInfo{volume.drive, total, free, true});
    }
    return info;
}

QCoro::Task<SystemInfoCombined> getSystemInfoCombined() {
    co_return _readSystemInfoCombined();
}

QCoro::Task<int> getProcessCount() {
    const QString output = co_await _runPsChecked(kProcessCountScript);
    co_return readOrRaise(_parseProcessCount(output), output);
}

QCoro::Task<std::chrono::milliseconds> getSystemUptime() {
    const std::optional<QString> boot = co_await _runPsReading(kBootSecondsScript);
    bool ok = false;
    const qint64 bootSeconds = boot ? boot->trimmed().toLongLong(&ok) : 0;
    if (ok) co_return std::chrono::seconds(nowUnixSeconds() - bootSeconds);
    // Environment.TickCount is the 32-bit millisecond counter seen as signed: past 24.9 days it reads
    // negative, so it is taken back as the unsigned count it is.
    qint64 ticks = int64OrZero(co_await _runPsChecked(kTickCountScript));
    if (ticks < 0) ticks += 4294967296LL;
    co_return std::chrono::milliseconds(ticks);
}

QCoro::Task<> preloadBoostModeData() {
    // Started together (tasks run eagerly), then awaited one by one.
    auto pc = swallowErrors(getPcConfig());
    auto ram = swallowErrors(getRamUsage());
    auto cpu = swallowErrors(getCpuUsage());
    auto disks = swallowErrors(getDiskUsage());
    auto uptime = swallowErrors(getSystemUptime());
    auto processes = swallowErrors(getProcessCount());
    auto modules = swallowErrors(getRamModules());
    auto network = swallowErrors(getNetworkInfo());
    auto startup = swallowErrors(getStartupEntries());
    auto plan = swallowErrors(getCurrentPowerPlan());
    auto gameMode = swallowErrors(isGameModeEnabled());
    auto backgroundApps = swallowErrors(areBackgroundAppsEnabled());
    auto transparency = swallowErrors(isTransparencyEnabled());
    auto animation = swallowErrors(isAnimationEnabled());
    co_await std::move(pc);
    co_await std::move(ram);
    co_await std::move(cpu);
    co_await std::move(disks);
    co_await std::move(uptime);
    co_await std::move(processes);
    co_await std::move(modules);
    co_await std::move(network);
    co_await std::move(startup);
    co_await std::move(plan);
    co_await std::move(gameMode);
    co_await std::move(backgroundApps);
    co_await std::move(transparency);
    co_await std::move(animation);
}

}  // namespace vantrel::BoostService
