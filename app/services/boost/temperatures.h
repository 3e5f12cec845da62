#pragma once

#include "app/common/json.h"
#include "app/models/component_readings.h"
#include "app/services/hwinfo_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// Component temperatures for the temperatures tab: the hardware monitor's sensor tree first, else the
// native sources (PowerShell on Windows, hwmon elsewhere) and the sensor-host companion together,
// merged and reduced to one reading per component family. Every source failure is an empty
// contribution; none of these operations raises.
namespace vantrel::BoostService {

class NativeSensorReader;

// Where the readings come from and how long each source is waited for. The defaults are the product's;
// tests point the monitor at their own port and folders, and shorten the limits.
struct SensorSources {
    HwinfoService monitor;
    QString hwmonRoot;                     // empty: VANTREL_HWMON_ROOT, else /sys/class/hwmon
    std::optional<QString> programFolder;  // where the companion is looked for; default: the program's
    std::chrono::milliseconds monitorLimit{4000};
    std::chrono::milliseconds nativeLimit{8000};
    std::chrono::milliseconds companionLimit{6000};
    std::chrono::milliseconds powerLimit{4000};  // each of the two power sources
    // False: the monitor is known not to be there (its module is not installed), and its tree is not
    // asked for: the readings are the other sources', and the power says the monitor was not read.
    bool askMonitor = true;
    // Set: Windows' own sensors are read through this long-lived reader, one reading shared by the
    // temperatures and the power asked together. None: one PowerShell per reading (a single reading).
    std::shared_ptr<NativeSensorReader> nativeReader;
};

// At most five readings, in this order, one per family that had a reading: "Carte mère", "CPU", "GPU",
// "RAM", "DISK". Empty when no source gave anything. Without why: what the user is shown comes from
// readAllTemperatures.
QCoro::Task<QList<ComponentTemperature>> getAllTemperatures(SensorSources sources = {});
// The same readings, and why the native reading gave nothing when it did not run or gave no answer
// within its limit, or which of its sources Windows refused: an empty list is then "unread", never "no
// sensor", and a list with a why is partial. Never raises.
QCoro::Task<TemperatureReadings> readAllTemperatures(SensorSources sources = {});

// --- The rules every temperature source shares ---

// The French category a text names ("Processeur", "GPU", "RAM", "Stockage", "Carte mère"), else the
// trimmed text itself, else "Autre".
QString _canonicalTempCategory(const QString& text);
// The short key of a category: "gpu", "cpu", "disk", "ram", else "board".
QString _tempKind(const QString& category);
// Whether a value is believable for its (canonicalised) category; never for a value that is not a number.
bool _isPlausibleTemperature(const QString& category, double celsius);
// The name part of the de-duplication key: lower-case words of letters and digits, or "capteur".
QString _normalizeTempName(const QString& label);
// One reading per category and name, the hottest kept, at the position its key first appeared.
QList<ComponentTemperature> _dedupeTemperatures(const QList<ComponentTemperature>& readings);
// One reading per family, as getAllTemperatures gives them.
QList<ComponentTemperature> _summarizeBasicTemperatures(const QList<ComponentTemperature>& readings);

// --- The hardware monitor's sensor tree ---

// The temperature readings of the tree, not de-duplicated; empty when the monitor gives no tree.
QCoro::Task<QList<ComponentTemperature>> _readTemperaturesFromHwinfoSharedMemory(HwinfoService monitor = {});
// Appends the readings of a node and of all its descendants. `path`: the non-empty names of the node's
// ancestors, outermost first. A node that is not an object is passed over with its branch.
void _walkLhmNode(const Json& node, QList<ComponentTemperature>& out, const QStringList& path = {});
// The tile's name for a tree node, or none to drop the node.
std::optional<QString> _friendlyTempLabel(const QString& nodeText, const QString& category,
                                          const QString& hardware);

// --- Native sources ---

// PowerShell where Windows' tools are available, hwmon elsewhere.
QCoro::Task<QList<ComponentTemperature>> _readNativeTemperatures(QString hwmonRoot = {});
// The native temperature script run directly; its lines parsed and de-duplicated.
QCoro::Task<QList<ComponentTemperature>> _readTemperaturesFromNativeWindows();
// The same, with why nothing was read when the script did not run or ended early, or which sources
// Windows refused (`unread`).
QCoro::Task<TemperatureReadings> _readNativeWindowsTemperatures();
// _readNativeTemperatures with the Windows reading's failure; the hwmon tree is read or empty. With a
// reader, Windows' sensors are its next reading's temperature lines.
QCoro::Task<TemperatureReadings> _readNativeTemperatureReadings(
    QString hwmonRoot = {}, std::shared_ptr<NativeSensorReader> reader = {});
extern const QString kNativeTemperatureScript;
// "TAG|name|celsius|category" lines; malformed ones are skipped.
QList<ComponentTemperature> _parseNativeTemperatureOutput(const QString& output);
// The sources a native script could not read ("UNREAD|source|why" lines): "<what> : <Windows' words>",
// the sources that Windows answered alike named together, groups joined by " ; "; none when every
// source answered or does not exist on this Windows.
std::optional<ReadFailure> _unreadSensorSources(const QString& output);

// The chips of the Linux hwmon tree, by category; empty for chips it does not know.
QString _hwmonChipCategory(const QString& chip);
QCoro::Task<QList<ComponentTemperature>> _readTemperaturesFromHwmon(QString root = {});

// --- The sensor-host companion (VantrelSensorHost.exe) ---

// Only the copy beside the program counts: never one in the working folder, which anyone who starts
// the application from a folder of their choosing could have put there.
QStringList _embeddedSensorLibCandidates(const QString& programFolder);
std::optional<QString> _findEmbeddedSensorLibPath(const QString& programFolder);
// None where Windows programs cannot run, or when no candidate exists.
QCoro::Task<std::optional<QString>> _findTemperatureProbeExePath(std::optional<QString> programFolder = {});
// Its trimmed standard output when it exits with 0, else none.
QCoro::Task<std::optional<QString>> _runTemperatureProbeExe(QString path);
// Raises std::runtime_error on text that is not JSON; any other shape gives an empty list.
QList<ComponentTemperature> _parseTemperatureProbeOutput(const QString& output);
QCoro::Task<QList<ComponentTemperature>> _readTemperaturesFromProbeTool(
    std::optional<QString> programFolder = {});

}  // namespace vantrel::BoostService
