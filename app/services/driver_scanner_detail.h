#pragma once

#include <QCoroTask>
#include <QString>

// How the scanner's source files read a driver script's output.
namespace vantrel::DriverScannerService::detail {

// The output of a scanner script that ran to its end without reporting its own failure: raises
// BoostService::ReadingUnavailable when PowerShell could not start, the run failed, or a line starts
// with `errorMarker` (the script's catch), so a source that was not read is never "nothing found".
QCoro::Task<QString> readSource(QString script, QLatin1String errorMarker);

}  // namespace vantrel::DriverScannerService::detail
