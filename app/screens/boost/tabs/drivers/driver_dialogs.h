#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The drivers tab's questions and its graphics-driver report, as sheets over the window of `context`.
// Each ends (as dismissed, or closed) when `context` is destroyed.
namespace vantrel::boosttabs {

// Before an install: true "Créer le point", false go on without one, none when dismissed by a click
// beside it or Escape. Object names: driverRestorePointDialog, restorePointText, restorePointWarning,
// restorePointSkip, restorePointCreate.
QCoro::Task<std::optional<bool>> askDriverRestorePoint(QWidget* context, int count, bool batch, QString name,
                                                       QColor accent);

// After an install that needs a restart: true "Redémarrer"; "Plus tard" and dismissing give false.
// Object names: driverRestartDialog, restartLater, restartNow.
QCoro::Task<bool> askDriverRestart(QWidget* context, QColor accent);

// The report once a graphics driver is installed: only its "OK" closes it. Object names:
// gpuInstallSuccessDialog, gpuInstallSuccessTitle, gpuInstallSuccessText, gpuInstallSuccessOk.
QCoro::Task<> showGpuInstallSuccess(QWidget* context, QString message);

}  // namespace vantrel::boosttabs
