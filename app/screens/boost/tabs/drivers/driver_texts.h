#pragma once

#include "app/models/driver_records.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>

// What the drivers tab says and decides about a row, apart from any view: the texts it shows, the
// graphics-driver test and the install order. Pure functions, so they are tested as tables.
namespace vantrel::boosttabs {

// The badge colour of a row's source key (exact, case-sensitive); sky blue for any other source.
QColor _sourceColor(const QString& source);

// True when the row's component, name, provider and source label mention a graphics part. A plain
// substring test, so an AMD chipset row counts too: its installer may reset the display as well.
bool _isGpuDriverUpdate(const DriverUpdateInfo& update);

// The rows with the graphics drivers moved to the end, each group in its own order: a display reset
// during a batch then interrupts nothing that is still waiting.
QList<std::shared_ptr<DriverUpdateInfo>> _prioritizeDriverInstallOrder(
    const QList<std::shared_ptr<DriverUpdateInfo>>& updates);

// The text announced once a graphics driver is installed, here or after the interface came back.
QString _driverRecoverySuccessMessage(int batchCount, const DriverUpdateInfo& update);

// The snack after a failed install: the message (or a generic one) with the Windows Update codes.
QString driverInstallFailureText(const DriverInstallResult& result);

// The status line once an analysis found `count` updates.
QString driverAnalysisResultText(int count);
// "Analyse incomplète : N lecture(s) impossible(s)": some sources could not be read.
QString driverAnalysisIncompleteText(int unread);

// The snack that ends "Installer tout".
QString driverInstallSummaryText(int successes, int failures);

// The body of the restore-point question.
QString restorePointQuestionText(int count, bool batch, const QString& name);

}  // namespace vantrel::boosttabs
