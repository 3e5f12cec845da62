#pragma once

#include "app/services/boost/script_records.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Reading the marker lines of the driver scripts, shared by the scanner's source files.
namespace vantrel::DriverScannerService::detail {

// The output of a scanner script that ran to its end without reporting its own failure: raises
// BoostService::ReadingUnavailable when PowerShell could not start, the run failed, or a line starts
// with `errorMarker` (the script's catch), so a source that was not read is never "nothing found".
QCoro::Task<QString> readSource(QString script, QLatin1String errorMarker);

using scriptrecords::field;
using scriptrecords::fields;
using scriptrecords::flattened;
using scriptrecords::intField;
using scriptrecords::kCleanFunction;
using scriptrecords::lines;
using scriptrecords::markerLine;
using scriptrecords::recordFields;

}  // namespace vantrel::DriverScannerService::detail
