#pragma once

#include "app/common/json.h"
#include "app/models/component_readings.h"
#include "app/services/boost/temperatures.h"
#include "app/services/hwinfo_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Power drawn by the processor and the graphics card: the hardware monitor's tree and the native source
// (nvidia-smi through PowerShell on Windows, hwmon elsewhere) asked together, merged and reduced to one
// reading each. Every source failure is an empty contribution, and a native source that could not run or
// was refused says why; none of these operations raises.
namespace vantrel::BoostService {

// At most two readings: "CPU" then "GPU", each when its family had a reading. A summary keeps the
// estimate flag of the reading it was picked from. Why the native source was not read, when it was not.
QCoro::Task<PowerReadings> readComponentPowerReadings(SensorSources sources = {});
// The same readings without why: what the user is shown comes from readComponentPowerReadings.
QCoro::Task<QList<ComponentPowerReading>> getComponentPowerReadings(SensorSources sources = {});

// --- Rules ---

// Within its category's bounds: processor up to 350 W, graphics card up to 700 W, else 1000 W; never 0.
bool _isPlausiblePower(const QString& category, double watts);
QString _normalizePowerName(const QString& label);
// Processor and graphics readings only, one per name: a measured reading is kept over an estimate, and
// between two of the same sort the higher one; a key keeps the position where it first appeared.
QList<ComponentPowerReading> _dedupePowerReadings(const QList<ComponentPowerReading>& readings);
QList<ComponentPowerReading> _summarizeBasicPowerReadings(const QList<ComponentPowerReading>& readings);

// --- The hardware monitor's tree ---

QCoro::Task<QList<ComponentPowerReading>> _readPowerFromHwinfoSharedMemory(HwinfoService monitor = {});
void _walkLhmPowerNode(const Json& node, QList<ComponentPowerReading>& out, const QStringList& path = {});
std::optional<QString> _friendlyPowerLabel(const QString& nodeText, const QString& category,
                                           const QString& hardware);

// --- Native sources ---

// PowerShell where Windows' tools are available, hwmon elsewhere.
QCoro::Task<QList<ComponentPowerReading>> _readNativePower(QString hwmonRoot = {});
// The same, with why the Windows source was not read (hwmon's reading has none). With a reader, the
// Windows source is its next reading's power lines.
QCoro::Task<PowerReadings> _readNativePowerReadings(QString hwmonRoot = {},
                                                    std::shared_ptr<NativeSensorReader> reader = {});
QCoro::Task<QList<ComponentPowerReading>> _readPowerFromNativeWindows();
// The native power script's readings, and why it did not run, ended early, or its tool was refused.
QCoro::Task<PowerReadings> _readNativeWindowsPower();
extern const QString kNativePowerScript;
// "NVIDIA|name|watts|GPU" lines, with a fifth field "EST" when the draw was estimated; "UNREAD" lines are
// read by _unreadSensorSources.
QList<ComponentPowerReading> _parseNativePowerOutput(const QString& output);
QCoro::Task<QList<ComponentPowerReading>> _readPowerFromHwmon(QString root = {});

}  // namespace vantrel::BoostService
