#pragma once

#include "app/models/system_info.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

// System probes: readings of the PC's state, one direct PowerShell run each (three for the PC
// configuration), but for the combined reading of the five-second refresh, which calls the system. A run that
// failed (a non-zero exit code, a crash, a time-out) raises PsRunError and one that could not start
// ProcessStartError, except where noted: a failed reading is never shown as zeros. The processor load, the
// memory in use and the process count are figures read as readings: output that is not wholly one raises
// ReadingUnavailable (runner.h). Elsewhere output that ran to its end but reads as nothing gives zeros
// (unknown, never shown as a figure), empty texts or empty lists.
namespace vantrel::BoostService {

QCoro::Task<RamUsageInfo> getRamUsage();
QCoro::Task<QList<RamModuleInfo>> getRamModules();
QCoro::Task<double> getCpuUsage();  // 0..100
QCoro::Task<QList<DiskUsageInfo>> getDiskUsage();
// Keys "ip", "gateway", "dns", "adapter"; a value Windows does not give is absent.
QCoro::Task<QMap<QString, QString>> getNetworkInfo();
// At most 8 maps {"name": text, "memoryBytes": qint64, "pid": qint64}, largest working set first; a
// process whose memory does not read is left out.
QCoro::Task<QList<QVariantMap>> getTopMemoryProcesses();
// Never raises: a part that could not be read holds kConfigUnread and why ("PowerShell n'a pas pu être
// lancé", "la lecture a échoué : …"); an empty answer gives "Inconnue" / "Inconnu".
extern const QString kConfigUnread;
QCoro::Task<PcConfigInfo> getPcConfig();
// A part of the configuration when it is a name Windows gave; none for kConfigUnread and why, and for
// the texts that stand in for an empty answer ("Inconnue", "Inconnu", "Erreur").
std::optional<QString> _configReading(const QString& part);
// The processor load since the previous reading, the memory, uptime, process count and fixed drives,
// through the system's own calls (system_counter_calls.h): no program started, never raises. A part the
// system refused is none; the drives' refusal is said in disksFailure.
QCoro::Task<SystemInfoCombined> getSystemInfoCombined();
SystemInfoCombined _readSystemInfoCombined();
QCoro::Task<int> getProcessCount();
QCoro::Task<std::chrono::milliseconds> getSystemUptime();
// Runs the readings once ahead of the boost screen so Windows has them warm; never fails.
QCoro::Task<> preloadBoostModeData();

// --- Scripts and parsers, exposed for their tests ---
extern const QString kRamUsageScript;
extern const QString kRamModulesScript;
extern const QString kCpuUsageScript;
extern const QString kDiskUsageScript;
extern const QString kNetworkInfoScript;
extern const QString kTopMemoryProcessesScript;
extern const QString kBoardScript;
extern const QString kCpuNameScript;
extern const QString kGpuScript;
extern const QString kProcessCountScript;
extern const QString kBootSecondsScript;
extern const QString kTickCountScript;

// "total,free" in KiB, both whole, the total above zero and the free part within it; anything else is
// none.
std::optional<RamUsageInfo> _parseRamUsage(const QString& output);
QList<RamModuleInfo> _parseRamModules(const QString& output);
QString _memoryTypeText(const QString& smbiosCode);
QString _formFactorText(const QString& code);
// The whole output one number in 0..100 (a decimal comma allowed); anything else is none.
std::optional<double> _parseCpuUsage(const QString& output);
QList<DiskUsageInfo> _parseDiskUsage(const QString& output);
QMap<QString, QString> _parseNetworkInfo(const QString& output);
QList<QVariantMap> _parseTopMemoryProcesses(const QString& output);
// The whole output one count above zero; anything else is none.
std::optional<int> _parseProcessCount(const QString& output);

}  // namespace vantrel::BoostService
