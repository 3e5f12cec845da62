#pragma once

#include <QCoroTask>
#include <QString>

namespace vantrel::BoostService {

// Empties the working sets of the running processes (direct run) and gives how many bytes of
// physical memory were free afterwards in addition; never negative, 0 when unreadable. Processes it
// cannot open are left alone. Raises ProcessStartError when PowerShell cannot start.
QCoro::Task<qint64> freeStandbyMemory();

extern const QString kFreeStandbyMemoryScript;
qint64 _parseFreedBytes(const QString& output);

}  // namespace vantrel::BoostService
