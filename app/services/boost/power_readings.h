#pragma once

#include "app/common/json.h"
#include "app/models/component_readings.h"
#include "app/services/boost/temperatures.h"
#include "app/services/hwinfo_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Power drawn by the processor and the graphics card: the hardware monitor's tree and the native source
// (nvidia-smi through PowerShell on Windows, hwmon elsewhere) asked together, merged and reduced to one
// reading each. Every source failure is an empty contribution; none of these operations raises.
namespace vantrel::BoostService {

// At most two readings: "CPU" then "GPU", each when its family had a reading. A summary keeps the
// estimate flag of the reading it was picked from.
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
QCoro::Task<QList<ComponentPowerReading>> _readPowerFromNativeWindows();
extern const QString kNativePowerScript;
// "NVIDIA|name|watts|GPU" lines, with a fifth field "EST" when the draw was estimated.
QList<ComponentPowerReading> _parseNativePowerOutput(const QString& output);
QCoro::Task<QList<ComponentPowerReading>> _readPowerFromHwmon(QString root = {});

}  // namespace vantrel::BoostService
