#pragma once

#include <QCoroTask>
#include <QString>

namespace vantrel::BoostService {

// Empties the working sets of the running processes (direct run) and gives how many bytes of
// physical memory were free afterwards in addition; never negative. Processes it cannot open are left
// alone. Raises ProcessStartError when PowerShell cannot start, and a std::runtime_error when the run
// failed (no helper type, a free-memory reading that did not answer) or gave no figure.
QCoro::Task<qint64> freeStandbyMemory();

extern const QString kFreeStandbyMemoryScript;

}  // namespace vantrel::BoostService
