#pragma once

#include <QCoroTask>
#include <QString>

class QDialog;
class QPushButton;
class QWidget;

namespace vantrel {

extern const QString kNetworkWarningTitle;
extern const QString kNetworkWarningText;

// The boost screen's dialog look, for the tabs' own questions: a dark modal dialog over the window of
// `parent` with the title and the text (each left out when empty) in a column its caller adds to; it
// is rejected once `parent` is destroyed. Its buttons: the primary one filled in the accent colour.
QDialog* darkBoostDialog(QWidget* parent, const QString& title, const QString& text,
                         const QString& objectName);
QPushButton* boostDialogButton(const QString& text, bool primary, QWidget* parent);

// The warning shown each time the network tab is selected. True only for "Je comprends"; "Annuler",
// Escape or closing the window give false.
QCoro::Task<bool> showNetworkWarningDialog(QWidget* parent);

}  // namespace vantrel
