#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace vantrel {

extern const QString kNetworkWarningTitle;
extern const QString kNetworkWarningText;

// The warning shown each time the network tab is selected. True only for "Je comprends"; "Annuler",
// Escape or closing the window give false.
QCoro::Task<bool> showNetworkWarningDialog(QWidget* parent);

}  // namespace vantrel
