#pragma once

#include <QColor>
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
// `titleIcon`, when given, is a boost icon drawn in `iconColor` before the title.
QDialog* darkBoostDialog(QWidget* parent, const QString& title, const QString& text,
                         const QString& objectName, const QString& titleIcon = {},
                         const QColor& iconColor = {});
QPushButton* boostDialogButton(const QString& text, bool primary, QWidget* parent,
                               const QColor& fill = QColor());
// Opens a dialog (window-modal, not waiting) at a height that holds its wrapped text at its width.
void openFitted(QDialog* dialog);

// The warning shown each time the network tab is selected. True only for "Je comprends"; "Annuler",
// Escape or closing the window give false.
QCoro::Task<bool> showNetworkWarningDialog(QWidget* parent);

// A yes-or-no question about an action that is hard to undo: "Annuler" and the action's own button (red
// when destructive). True only for that button; "Annuler", Escape, closing the window or the end of
// the asking screen give false. The window is dimmed meanwhile. Buttons are named "confirmCancel" and
// "confirmAccept" inside the dialog named `objectName`.
struct BoostConfirmArgs {
    QString title;
    QString text;
    QString confirmLabel;
    QString objectName;
    bool destructive = true;
};
QCoro::Task<bool> showBoostConfirmDialog(QWidget* parent, BoostConfirmArgs args);
extern const QString kGpuHeatWarningTitle;
extern const QString kGpuHeatWarningText;

// The heat warning of the AMD Esport preset, with its one button "Compris". Ends when closed.
QCoro::Task<> showGpuHeatWarningDialog(QWidget* parent);

}  // namespace vantrel
